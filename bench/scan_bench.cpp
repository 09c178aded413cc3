// Folder scan benchmark: builds a tree of 100,000 files in 1,000 folders (a
// tenth of them .jpg) in a temporary folder, then times, in the same run and on
// the same tree,
//   - PhotoList::ScanFolder (system directory calls, and the QDir way),
//   - `find DIR -iname '*.jpg'` run as a process,
// and prints the ratios; then the time from the start of a Load until a shown
// QListView (offscreen platform) has painted the result.
//
// Usage: scan_bench [runs]   (runs per variant, default 5; the best is kept)
#include "app/PhotoList.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int Groups = 10;
constexpr int FoldersPerGroup = 100;
constexpr int FilesPerFolder = 100;
constexpr int PhotosPerFolder = 10;

bool buildTree(const QString &root)
{
    QDir dir(root);
    for (int g = 0; g < Groups; ++g) {
        for (int f = 0; f < FoldersPerGroup; ++f) {
            const QString folder = QStringLiteral("%1/group%2/folder%3").arg(root).arg(g).arg(f);
            if (!dir.mkpath(folder))
                return false;
            for (int i = 0; i < FilesPerFolder; ++i) {
                const char *ext = i < PhotosPerFolder ? (i % 2 ? ".JPG" : ".jpg") : (i % 3 ? ".txt" : ".png");
                QFile file(QStringLiteral("%1/file%2%3").arg(folder).arg(i).arg(QLatin1String(ext)));
                if (!file.open(QIODevice::WriteOnly))
                    return false;
            }
        }
    }
    return true;
}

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

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QDir::tempPath().toLocal8Bit() + "/runtime-scan-bench");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTextStream out(stdout);

    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        out << "cannot make a temporary folder\n";
        return 1;
    }
    const QString root = tmp.path();
    QElapsedTimer timer;
    timer.start();
    if (!buildTree(root)) {
        out << "cannot build the tree in " << root << "\n";
        return 1;
    }
    out << "tree: " << Groups * FoldersPerGroup << " folders, " << Groups * FoldersPerGroup * FilesPerFolder
        << " files, built in " << timer.elapsed() << " ms\n";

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
    int scannedPortable = 0;
    const double portableMs = best(runs, [&] {
        list.SetPortableListing(true);
        (void)list.Load(root);
        scannedPortable = list.Count();
    });
    list.SetPortableListing(false);

    out << "photos: find " << found << ", ScanFolder " << scanned << ", ScanFolder (QDir) " << scannedPortable
        << "\n";
    out << QStringLiteral("find -iname '*.jpg'        %1 ms\n").arg(findMs, 8, 'f', 1);
    out << QStringLiteral("ScanFolder                 %1 ms   ratio to find %2\n")
               .arg(nativeMs, 8, 'f', 1)
               .arg(nativeMs / findMs, 0, 'f', 2);
    out << QStringLiteral("ScanFolder (QDir)          %1 ms   ratio to find %2\n")
               .arg(portableMs, 8, 'f', 1)
               .arg(portableMs / findMs, 0, 'f', 2);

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
    out << QStringLiteral("Load until the list view painted %1 ms (%2 rows)\n").arg(shownMs, 0, 'f', 1).arg(list.Count());

    // A list of 100,000 paths replacing the shown one in one batch (as a shuffle
    // does), until painted; then a jump to its end.
    QStringList many;
    many.reserve(100000);
    while (many.size() < 100000)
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
    out.flush();
    return found == scanned && scanned == scannedPortable ? 0 : 2;
}
