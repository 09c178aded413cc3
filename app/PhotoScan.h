#pragma once
// A folder scan that runs on a thread of its own and fills a photo list as it
// goes, so the window that shows the list keeps drawing and answering.
//
// The thread walks the tree exactly as PhotoList::ScanFolder does
// (WalkPhotoFolders) and hands over each folder's photos; the thread that
// started the scan takes them from time to time and appends them at the list's
// end, one list update per folder, in the walk's order. So the list holds what
// the synchronous scan gives, growing at its end; anything else may read it,
// shuffle it or clear it meanwhile.
//
// A list view lays out all its rows again after each change (QListView does,
// 30-60 ns a row: some 50 ms for a million rows), so the list takes what was
// found less often as it grows, and less often again when the window was slow
// to come back after the last take (a busy machine): the work that list
// updates cause stays about a fifth of the thread's time; and a take appends
// for at most TakeBudget ms in one tick (a million new rows fault in some 24 MB
// of list). How many photos the scan has found is told every TickInterval ms
// all the same.
#include "app/PhotoList.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace orb {

class PhotoScan : public QObject {
    Q_OBJECT
public:
    // How often progressed tells the number found so far, in ms.
    static constexpr int TickInterval = 25;
    // The least time, in ms, between two takes of what was found, when the list
    // holds rows: a tick for a short list, 200 ms at a million rows.
    static int ListInterval(int rows) { return std::max(TickInterval, rows / 5000); }
    // The time between two takes is also at least this many times what the
    // last one cost the thread (from its tick to the next one).
    static constexpr int TakeCostFactor = 4;
    // A take appends folders for at most this long, in ms, in one tick; the
    // rest follows at the next.
    static constexpr int TakeBudget = 8;

    explicit PhotoScan(PhotoList &list, QObject *parent = nullptr);
    // Cancels a running scan.
    ~PhotoScan() override;
    PhotoScan(const PhotoScan &) = delete;
    PhotoScan &operator=(const PhotoScan &) = delete;

    // Starts appending the photos below folder to the list, after cancelling a
    // scan that still runs. A folder that cannot be scanned at all (missing, a
    // file, an empty or malformed path, too long) is refused at once with its
    // error, and nothing starts. An error met further down (a subfolder that
    // vanished) ends the scan with finished(error); what came before it stays.
    ScanStatus Start(const QString &folder);
    // Stops a running scan: nothing more is appended, what was appended stays;
    // finished is not emitted. The thread ends on its own (at once, unless the
    // system holds it in a folder listing, e.g. on a hung network share); no
    // one waits for it.
    void Cancel();

    bool Running() const { return m_job != nullptr; }
    // Photos the current (or last) scan had found at its last tick (some of
    // them perhaps not in the list yet); all it found once it has finished.
    int Found() const { return m_found; }

    // Runs on the scanning thread after each folder's photos have been handed
    // over (tests hold the scan there to watch it step by step).
    void SetFolderHook(std::function<void()> hook) { m_folderHook = std::move(hook); }

    // Scanning threads of this process that have not ended yet, cancelled ones
    // included.
    static int ThreadsRunning();

signals:
    // The scan has found more photos; found is its total so far.
    void progressed(int found);
    // Folders were appended to the list in this tick (once a tick, after the
    // last of them): views may lay the list out now, before they next paint.
    void appended();
    // The scan ended by itself: through the whole tree (status ok), or stopped
    // by an error.
    void finished(const orb::ScanStatus &status);

private:
    struct Job;
    void Tick();
    void Drop(bool waitBriefly);

    PhotoList &m_list;
    std::shared_ptr<Job> m_job;
    QTimer m_tick;
    QElapsedTimer m_sinceTick;
    QElapsedTimer m_sinceTake;
    qint64 m_takeCost = 0; // ms
    bool m_tookLastTick = false;
    bool m_takeUnfinished = false;
    int m_found = 0;
    std::function<void()> m_folderHook;
};

} // namespace orb
