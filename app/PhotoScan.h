#pragma once
// A folder scan that runs on a thread of its own and fills a photo list as it
// goes, so the window that shows the list keeps drawing and answering.
//
// The thread walks the tree exactly as PhotoList::ScanFolder does
// (WalkPhotoFolders) and hands over each folder's photos; the thread that
// started the scan takes them every PollInterval ms and appends them at the
// list's end, one list update per folder, in the walk's order. So the list
// holds what the synchronous scan gives, growing at its end; anything else may
// read it, shuffle it or clear it meanwhile.
#include "app/PhotoList.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace orb {

class PhotoScan : public QObject {
    Q_OBJECT
public:
    // How often the list takes what the scanning thread has found, in ms: the
    // list grows at most this often, and its views lay out and repaint no more.
    static constexpr int PollInterval = 25;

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
    // Photos the current (or last) scan has appended so far.
    int Found() const { return m_found; }

    // Runs on the scanning thread after each folder's photos have been handed
    // over (tests hold the scan there to watch it step by step).
    void SetFolderHook(std::function<void()> hook) { m_folderHook = std::move(hook); }

    // Scanning threads of this process that have not ended yet, cancelled ones
    // included.
    static int ThreadsRunning();

signals:
    // Photos were appended; found is the scan's total so far.
    void progressed(int found);
    // The scan ended by itself: through the whole tree (status ok), or stopped
    // by an error.
    void finished(const orb::ScanStatus &status);

private:
    struct Job;
    void Take();
    void Drop(bool waitBriefly);

    PhotoList &m_list;
    std::shared_ptr<Job> m_job;
    QTimer m_poll;
    int m_found = 0;
    std::function<void()> m_folderHook;
};

} // namespace orb
