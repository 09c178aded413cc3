// The upload thread's queue, with work of the test's own in place of OpenGL:
// every job comes back once and in order, and every texture handed with a
// job, or made by one, reaches the caller exactly once, whether the job ran,
// failed, or was still waiting when the queue stopped. Many jobs go through
// while the caller collects, so ThreadSanitizer sees the two threads meet.
#include "platform/render/TextureUploader.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>

using namespace orb;

namespace {

constexpr unsigned kHanded = 100000; // ids the caller hands with a job
constexpr unsigned kMade = 500000;   // ids a job makes

class TestJobs : public BackgroundJobs {
public:
    TestJobs(bool ready, std::function<unsigned(UploadJob &)> work) : m_ready(ready), m_work(std::move(work))
    {
        start();
    }
    ~TestJobs() override { stop(); }

protected:
    bool begin() override { return m_ready; }
    unsigned run(UploadJob &job) override { return m_work(job); }

private:
    bool m_ready;
    std::function<unsigned(UploadJob &)> m_work;
};

// Every even job hands a texture of the caller's; a job that works gives that
// one back filled, or one it made.
unsigned Work(UploadJob &job, int failEvery)
{
    if (failEvery && job.serial % std::uint64_t(failEvery) == 0)
        return 0;
    return job.texture ? job.texture : kMade + unsigned(job.serial);
}

UploadJob JobFor(int i)
{
    UploadJob job;
    job.texture = i % 2 == 0 ? kHanded + unsigned(i) : 0;
    return job;
}

} // namespace

TEST(UploadJobs, EveryJobAndEveryTextureComesBackOnceWhateverBecomesOfIt)
{
    struct Case {
        const char *name;
        bool ready;    // the thread could begin (its context made current)
        int failEvery; // every n-th job fails (0: none)
        int stopAfter; // jobs submitted before the stop (the rest are never submitted)
        bool drain;    // all collected before the stop
    };
    const Case cases[] = {
        {"all run", true, 0, 2000, true},
        {"some fail", true, 3, 2000, true},
        {"the thread cannot begin", false, 0, 500, true},
        {"stopped while most still wait", true, 5, 2000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestJobs jobs(c.ready, [&c](UploadJob &job) { return Work(job, c.failEvery); });
        std::map<std::uint64_t, int> submitted; // serial -> i
        std::vector<UploadDone> done;
        for (int i = 1; i <= c.stopAfter; ++i) {
            const std::uint64_t serial = jobs.submit(JobFor(i));
            ASSERT_EQ(serial, std::uint64_t(i));
            submitted[serial] = i;
            if (i % 7 == 0)
                for (const UploadDone &d : jobs.collect())
                    done.push_back(d);
        }
        if (c.drain) {
            while (jobs.inFlight() > 0) {
                for (const UploadDone &d : jobs.collect())
                    done.push_back(d);
                std::this_thread::yield();
            }
        }
        const std::vector<unsigned> givenBack = jobs.stop();
        EXPECT_EQ(jobs.inFlight(), 0);
        EXPECT_TRUE(jobs.stop().empty()) << "a second stop gives nothing again";
        EXPECT_EQ(jobs.submit(JobFor(2)), 0u) << "a stopped queue takes no job";

        // Done in the order submitted, each once.
        for (std::size_t k = 1; k < done.size(); ++k)
            ASSERT_LT(done[k - 1].serial, done[k].serial);
        if (c.drain) {
            EXPECT_EQ(done.size(), submitted.size());
        }
        std::map<unsigned, int> seen;
        for (const UploadDone &d : done) {
            const int i = submitted.at(d.serial);
            const bool fails = !c.ready || (c.failEvery && d.serial % std::uint64_t(c.failEvery) == 0);
            if (fails) {
                EXPECT_EQ(d.texture, 0u) << "job " << i;
            } else {
                EXPECT_EQ(d.texture, i % 2 == 0 ? kHanded + unsigned(i) : kMade + unsigned(i)) << "job " << i;
            }
            if (d.texture)
                ++seen[d.texture];
        }
        for (unsigned id : givenBack)
            ++seen[id];
        // Every handed texture comes back, by a job done or by the stop.
        for (const auto &[serial, i] : submitted)
            if (i % 2 == 0) {
                EXPECT_EQ(seen[kHanded + unsigned(i)], 1) << "handed with job " << i;
            }
        for (const auto &[id, count] : seen) {
            EXPECT_EQ(count, 1) << "texture " << id;
            if (id >= kMade) {
                EXPECT_EQ(submitted.count(id - kMade), 1u) << "a made texture of a job that was submitted";
            }
        }
    }
}
