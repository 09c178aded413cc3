#pragma once
// The fixture every effect test builds on: the program clock back at 0 and
// driven by hand, the random generator seeded, a temporary folder of small
// JPEGs made here as the photo list, the effect's window on that list,
// launched through the real launcher (as its button would), and runs until
// something holds.
//
//   class WallTest : public EffectTest<TForm9> { ... };
//   setUpEffect(9, 40, [](int) { return QSize(40, 30); }); launch(); runUntil(...);
#include "Fixtures.h"
#include "effects/framework/Launcher.h"
#include "effects/framework/PlainShowOptions.h"
#include "platform/clock/ProgramClock.h"

#include <QDir>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace orb::test {

template <class Form, class Base = ::testing::Test>
class EffectTest : public Base {
protected:
    // The size in pixels of photo number i of a list.
    using PhotoSize = std::function<QSize(int i)>;

    // All of it at once: the clock and the seed, `photos` photos in the list
    // (photo i of size(i)), the window made on the list.
    void setUpEffect(std::uint64_t seed, int photos, const PhotoSize &size)
    {
        startClock(seed);
        addPhotos(photos, size);
        make();
    }
    // The program clock back at 0, the generator seeded.
    void startClock(std::uint64_t seed)
    {
        programClock().reset();
        RandomSeed(seed);
    }
    // Writes n photos and appends them to the list, each named after its
    // place in the list (p0.jpg, p1.jpg, ...); photo i of this call is size(i).
    void addPhotos(int n, const PhotoSize &size)
    {
        for (int i = 0; i < n; ++i) {
            const QSize s = size(i);
            opts.photos << writeJpeg(dir, QStringLiteral("p%1.jpg").arg(opts.photos.size()), s.width(), s.height());
        }
    }
    // The effect's window on the list.
    void make() { w = std::make_unique<Form>(&opts); }
    // The window of effect number `form`, as registered, for a base class
    // that several effects share (none when it is not a Form).
    void make(int form)
    {
        std::unique_ptr<EffectWindow> made = CreateEffectWindow(form, &opts);
        if (auto *f = dynamic_cast<Form *>(made.get())) {
            made.release();
            w.reset(f);
        }
    }
    // What the effect's button does: the real launcher with the list's colours.
    void launch() { RunLauncher(*w, opts.StartColor(), opts.EndColor()); }
    // Runs frame by frame until `done` holds, at most `frames` frames; whether
    // it held.
    bool runFramesUntil(const std::function<bool()> &done, int frames)
    {
        for (int f = 0; f < frames; ++f) {
            if (done())
                return true;
            programClock().advanceFrames(1);
        }
        return done();
    }
    // The same, at most `seconds` of program time.
    bool runUntil(const std::function<bool()> &done, int seconds)
    {
        return runFramesUntil(done, seconds * ProgramClock::FramesPerSecond);
    }

    QTemporaryDir tmp;
    QDir dir{tmp.path()};
    PlainShowOptions opts;
    std::unique_ptr<Form> w;
};

} // namespace orb::test
