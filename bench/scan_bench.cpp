// Folder scan benchmark: builds a tree of N .jpg names (albums of 1,000 names,
// 50 albums a year, as a camera library lies on disk), then times, in the same
// run and on the same tree,
//   - `find DIR -iname '*.jpg'` run as a process,
//   - PhotoList::ScanFolder on this thread (system directory calls, and the
//     QDir way; and with "all photo types" on, which looks at more endings),
//   - Load in the shown control window, the scan on its own thread, from the
//     click until the whole list is in; meanwhile the longest gap between two
//     repaints of the window and between two turns of its event loop,
// and prints the ratios; the last line is the Load's ratio to find. Then the
// time from the start of a Load until a shown QListView has painted the result.
//
// Usage: scan_bench [--files N] [--runs R] [--tree DIR] [--busy K]
//   --files N   names in the tree (default 100000)
//   --runs R    runs per variant, the best time is kept (default 5)
//   --tree DIR  build the tree in DIR, or use the one an earlier run left
//               there, instead of a temporary folder that goes at the end
//   --busy K    run K busy processes (a CPU hog each, at normal priority)
//               beside the measurements, stopped at the end (the issue's
//               "under load" is 2)
// The offscreen platform is used unless QT_QPA_PLATFORM says otherwise (run
// under xvfb-run with QT_QPA_PLATFORM=xcb to see the window on a display).
#include "app/ListStatusStrip.h"
#include "app/PhotoList.h"
#include "app/Unit1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <time.h>
#include <vector>

namespace {

constexpr qint64 NamesPerAlbum = 1000;
constexpr qint64 AlbumsPerYear = 50;

struct Options {
    qint64 files = 100000;
    int runs = 5;
    QString tree;
    int busy = 0;
};

bool parse(const QStringList &args, Options &o)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        if (a == QLatin1String("--files") && hasValue)
            o.files = args[++i].toLongLong(&ok);
        else if (a == QLatin1String("--runs") && hasValue)
            o.runs = args[++i].toInt(&ok);
        else if (a == QLatin1String("--tree") && hasValue)
            o.tree = args[++i];
        else if (a == QLatin1String("--busy") && hasValue)
            o.busy = args[++i].toInt(&ok);
        else
            return false;
        if (!ok || o.files < 1 || o.runs < 1 || o.busy < 0)
            return false;
    }
    return true;
}

QString albumOf(const QString &root, qint64 i)
{
    const qint64 album = i / NamesPerAlbum;
    return QStringLiteral("%1/%2/album%3")
        .arg(root)
        .arg(2000 + album / AlbumsPerYear)
        .arg(album % AlbumsPerYear, 2, 10, QLatin1Char('0'));
}

// Builds the tree, or finds the one an earlier run built there.
bool buildTree(const QString &root, qint64 files, QTextStream &out)
{
    const QString marker = QStringLiteral("%1/.scan_bench-%2").arg(root).arg(files);
    if (QFile::exists(marker)) {
        out << "tree: " << files << " names, built by an earlier run\n";
        return true;
    }
    if (!QDir(root).isEmpty()) {
        out << "the tree folder " << root << " holds something else\n";
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    QDir dir(root);
    for (qint64 i = 0; i < files; ++i) {
        const QString album = albumOf(root, i);
        if (i % NamesPerAlbum == 0 && !dir.mkpath(album))
            return false;
        QFile file(QStringLiteral("%1/IMG_%2%3")
                       .arg(album)
                       .arg(i % NamesPerAlbum, 4, 10, QLatin1Char('0'))
                       .arg(QLatin1String(i % 2 ? ".JPG" : ".jpg")));
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    QFile done(marker);
    if (!done.open(QIODevice::WriteOnly))
        return false;
    out << "tree: " << files << " names in " << (files + NamesPerAlbum - 1) / NamesPerAlbum << " albums, built in "
        << timer.elapsed() << " ms\n";
    out.flush();
    return true;
}

// Busy processes that keep a core each working for as long as they live.
class Hogs {
public:
    explicit Hogs(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto hog = std::make_unique<QProcess>();
            hog->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            m_hogs.push_back(std::move(hog));
        }
    }
    ~Hogs()
    {
        for (auto &hog : m_hogs) {
            hog->kill();
            hog->waitForFinished(2000);
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_hogs;
};

// Best of runs, in milliseconds; the first call warms the caches and is not counted.
double best(int runs, const std::function<void()> &work)
{
    work();
    double bestMs = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        bestMs = std::min(bestMs, timer.nsecsElapsed() / 1e6);
    }
    return bestMs;
}

class PaintWatcher : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// CPU time this thread has used, in ns: what it did between two moments,
// whatever other processes took of the machine meanwhile.
qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Longest gap between two moments, from start to the end, in wall time and in
// the CPU time the thread used in it.
class Gaps {
public:
    explicit Gaps(const QElapsedTimer &clock) : m_clock(clock), m_lastCpu(threadCpuNs()) {}
    void Mark()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        m_longest = std::max(m_longest, now - m_last);
        m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
        m_last = now;
        m_lastCpu = cpu;
        ++m_count;
    }
    double LongestMs() const { return m_longest / 1e6; }
    double LongestCpuMs() const { return m_longestCpu / 1e6; }
    int Count() const { return m_count; }

private:
    const QElapsedTimer &m_clock;
    qint64 m_last = 0;
    qint64 m_lastCpu;
    qint64 m_longest = 0;
    qint64 m_longestCpu = 0;
    int m_count = 0;
};

// Marks each repaint of any widget of one window.
class RepaintWatcher : public QObject {
public:
    RepaintWatcher(QWidget *window, Gaps &gaps) : m_window(window), m_gaps(gaps) {}
    bool painted = false;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window() == m_window) {
            m_gaps.Mark();
            painted = true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_window;
    Gaps &m_gaps;
};

struct WindowLoad {
    double ms = 0;
    double repaintGapMs = 0;    // longest, from the click to the end
    double turnGapMs = 0;       // longest between two turns of the event loop
    double repaintGapCpuMs = 0; // the same, in the window thread's CPU time
    double turnGapCpuMs = 0;
    int repaints = 0;
    int shownMax = 0; // the largest count the strip showed
    int rows = 0;
};

// Load in the shown control window, until the scan has ended and the window
// has shown the whole list.
WindowLoad loadInWindow(orb::TForm1 &form, const QString &root)
{
    form.Edit1->setText(root);
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    Gaps repaints(clock), turns(clock);
    RepaintWatcher watcher(&form, repaints);
    qApp->installEventFilter(&watcher);
    QTimer turn;
    turn.setTimerType(Qt::PreciseTimer);
    turn.setInterval(5);
    WindowLoad result;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        turns.Mark();
        QString digits;
        for (QChar c : form.ScanStrip->text())
            if (c.isDigit())
                digits += c;
        result.shownMax = std::max(result.shownMax, digits.toInt());
    });
    QEventLoop loop;
    QObject::connect(&form, &orb::TForm1::scanEnded, &loop, &QEventLoop::quit);

    clock.start();
    turn.start();
    form.Button1Click();
    if (form.Scanning())
        loop.exec();
    watcher.painted = false;
    while (!watcher.painted && clock.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    result.ms = clock.nsecsElapsed() / 1e6;
    repaints.Mark();
    turns.Mark();
    qApp->removeEventFilter(&watcher);
    result.repaintGapMs = repaints.LongestMs();
    result.turnGapMs = turns.LongestMs();
    result.repaintGapCpuMs = repaints.LongestCpuMs();
    result.turnGapCpuMs = turns.LongestCpuMs();
    result.repaints = repaints.Count() - 1;
    result.rows = form.PhotoCount();
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QDir::tempPath().toLocal8Bit() + "/runtime-scan-bench");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    {
        QFile load(QStringLiteral("/proc/loadavg"));
        if (load.open(QIODevice::ReadOnly))
            out << "load average at the start: " << load.readAll().split(' ').mid(0, 3).join(' ') << "\n";
    }
    Options options;
    if (!parse(app.arguments(), options)) {
        out << "usage: scan_bench [--files N] [--runs R] [--tree DIR] [--busy K]\n";
        return 2;
    }
    const int runs = options.runs;

    std::unique_ptr<QTemporaryDir> tmp;
    QString root = options.tree;
    if (root.isEmpty()) {
        tmp = std::make_unique<QTemporaryDir>();
        if (!tmp->isValid()) {
            out << "cannot make a temporary folder\n";
            return 1;
        }
        root = tmp->path();
    } else if (!QDir().mkpath(root)) {
        out << "cannot make " << root << "\n";
        return 1;
    }
    root = QDir(root).absolutePath();
    if (!buildTree(root, options.files, out)) {
        out << "cannot build the tree in " << root << "\n";
        return 1;
    }

    const Hogs hogs(options.busy);
    if (options.busy > 0)
        out << options.busy << " busy processes run beside the measurements\n";
    int found = 0;
    const double findMs = best(runs, [&] {
        QProcess find;
        find.start(QStringLiteral("find"), {root, QStringLiteral("-iname"), QStringLiteral("*.jpg")});
        find.waitForFinished(-1);
        found = int(find.readAllStandardOutput().count('\n'));
    });

    orb::PhotoList list;
    int scanned = 0;
    const double nativeMs = best(runs, [&] {
        list.SetPortableListing(false);
        (void)list.Load(root);
        scanned = list.Count();
    });
    int scannedAllTypes = 0;
    const double allTypesMs = best(runs, [&] {
        list.SetAllPhotoTypes(true);
        (void)list.Load(root);
        scannedAllTypes = list.Count();
    });
    list.SetAllPhotoTypes(false);
    int scannedPortable = 0;
    const double portableMs = best(runs, [&] {
        list.SetPortableListing(true);
        (void)list.Load(root);
        scannedPortable = list.Count();
    });
    list.SetPortableListing(false);

    // The control window as the user has it, on its Images page.
    orb::TForm1 form;
    form.show();
    form.TabControl1->setCurrentWidget(form.TabItem1);
    QCoreApplication::processEvents();
    WindowLoad worst, bestLoad;
    bestLoad.ms = 1e300;
    loadInWindow(form, root); // warms up
    for (int i = 0; i < runs; ++i) {
        const WindowLoad load = loadInWindow(form, root);
        if (load.ms < bestLoad.ms)
            bestLoad = load;
        worst.repaintGapMs = std::max(worst.repaintGapMs, load.repaintGapMs);
        worst.turnGapMs = std::max(worst.turnGapMs, load.turnGapMs);
        worst.repaintGapCpuMs = std::max(worst.repaintGapCpuMs, load.repaintGapCpuMs);
        worst.turnGapCpuMs = std::max(worst.turnGapCpuMs, load.turnGapCpuMs);
    }

    // What one layout of the whole list costs the list view (it lays out every
    // row again after each change): the floor of the longest gap.
    double layoutCpuMs = 1e300;
    for (int i = 0; i < std::max(runs, 3); ++i) {
        const qint64 cpu = threadCpuNs();
        form.ListBox1->doItemsLayout();
        layoutCpuMs = std::min(layoutCpuMs, (threadCpuNs() - cpu) / 1e6);
    }

    out << "photos: find " << found << ", ScanFolder " << scanned << ", ScanFolder (all types) " << scannedAllTypes
        << ", ScanFolder (QDir) " << scannedPortable << ", Load in the window " << bestLoad.rows << "\n";
    out << QStringLiteral("find -iname '*.jpg'        %1 ms\n").arg(findMs, 8, 'f', 1);
    out << QStringLiteral("ScanFolder                 %1 ms   ratio to find %2\n")
               .arg(nativeMs, 8, 'f', 1)
               .arg(nativeMs / findMs, 0, 'f', 2);
    out << QStringLiteral("ScanFolder (all types)     %1 ms   ratio to find %2\n")
               .arg(allTypesMs, 8, 'f', 1)
               .arg(allTypesMs / findMs, 0, 'f', 2);
    out << QStringLiteral("ScanFolder (QDir)          %1 ms   ratio to find %2\n")
               .arg(portableMs, 8, 'f', 1)
               .arg(portableMs / findMs, 0, 'f', 2);
    out << QStringLiteral("Load in the window: %1 repaints, the count shown reached %2; over %3 runs the longest gap "
                          "between repaints %4 ms (%5 ms of the window thread's CPU), between turns of the event "
                          "loop %6 ms (%7 ms CPU)\n")
               .arg(bestLoad.repaints)
               .arg(bestLoad.shownMax)
               .arg(runs)
               .arg(worst.repaintGapMs, 0, 'f', 1)
               .arg(worst.repaintGapCpuMs, 0, 'f', 1)
               .arg(worst.turnGapMs, 0, 'f', 1)
               .arg(worst.turnGapCpuMs, 0, 'f', 1);
    out << QStringLiteral("One layout of the window's list view at %1 rows: %2 ms CPU\n")
               .arg(form.PhotoCount())
               .arg(layoutCpuMs, 0, 'f', 1);
    out.flush();

    // Load into a shown list view, until the view has painted the result.
    QListView view;
    view.setUniformItemSizes(true);
    view.resize(282, 500);
    view.setModel(list.Model());
    view.show();
    PaintWatcher watcher;
    view.viewport()->installEventFilter(&watcher);
    QCoreApplication::processEvents();
    const double shownMs = best(runs, [&] {
        list.Clear();
        QCoreApplication::processEvents();
        watcher.painted = false;
        QElapsedTimer t;
        t.start();
        (void)list.Load(root);
        while (!watcher.painted && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    });
    out << QStringLiteral("ScanFolder until the list view painted %1 ms (%2 rows)\n")
               .arg(shownMs, 0, 'f', 1)
               .arg(list.Count());

    // A list of 100,000 paths replacing the shown one in one batch (as a shuffle
    // does), until painted; then a jump to its end.
    QStringList many;
    many.reserve(100000);
    while (list.Count() > 0 && many.size() < 100000)
        many.append(list.Items().mid(0, int(std::min<qsizetype>(list.Count(), 100000 - many.size()))));
    const double manyMs = best(runs, [&] {
        list.Model()->Clear();
        QCoreApplication::processEvents();
        watcher.painted = false;
        QElapsedTimer t;
        t.start();
        list.Model()->SetItems(many);
        while (!watcher.painted && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    });
    const double endMs = best(runs, [&] {
        view.scrollToTop();
        QCoreApplication::processEvents();
        watcher.painted = false;
        QElapsedTimer t;
        t.start();
        view.scrollToBottom();
        while (!watcher.painted && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    });
    out << QStringLiteral("100,000 rows set into the shown view until painted %1 ms; jump to the end %2 ms\n")
               .arg(manyMs, 0, 'f', 1)
               .arg(endMs, 0, 'f', 1);

    out << QStringLiteral("Load of %1 names in the control window %2 ms, find %3 ms: ratio to find %4\n")
               .arg(options.files)
               .arg(bestLoad.ms, 0, 'f', 1)
               .arg(findMs, 0, 'f', 1)
               .arg(bestLoad.ms / findMs, 0, 'f', 2);
    out.flush();
    return found == scanned && scanned == scannedPortable && scanned == bestLoad.rows ? 0 : 2;
}
