#include "tools/export/ThreadTimes.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace orb {

std::set<int> ThreadIds()
{
    std::set<int> ids;
    for (const QString &entry : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ids.insert(entry.toInt());
    return ids;
}

void ThreadTimes::sample()
{
    static const double ticks = double(sysconf(_SC_CLK_TCK));
    for (int tid : ThreadIds()) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // ended meanwhile
        const QByteArray line = stat.readAll();
        // "tid (name) state ppid ...": the name may hold spaces and brackets.
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        // After the name: state is field 3 of the whole line, utime 14, stime 15.
        if (fields.size() < 13)
            continue;
        Thread &t = m_threads[tid];
        t.name = QString::fromUtf8(line.mid(open + 1, close - open - 1));
        t.seconds = std::max(t.seconds, (fields[11].toDouble() + fields[12].toDouble()) / ticks);
    }
}

} // namespace orb
