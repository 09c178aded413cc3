#pragma once
// Where the processor time of this process went, thread by thread (Linux:
// /proc/self/task). Threads that end take their time with them, so a tool
// samples now and then and keeps the most each thread reached.
#include <QString>

#include <map>
#include <set>

namespace orb {

// The ids of this process's threads now.
std::set<int> ThreadIds();

class ThreadTimes {
public:
    // Reads every thread's name and processor seconds (user and system) now.
    void sample();
    // Seconds by group: a thread's group is what groupOf says for its id and name.
    template <typename GroupOf>
    std::map<QString, double> byGroup(GroupOf groupOf) const
    {
        std::map<QString, double> groups;
        for (const auto &[tid, t] : m_threads)
            groups[groupOf(tid, t.name)] += t.seconds;
        return groups;
    }

private:
    struct Thread {
        QString name;
        double seconds = 0;
    };
    std::map<int, Thread> m_threads;
};

} // namespace orb
