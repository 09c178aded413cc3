#pragma once
// The photo list: the ordered full paths of the .jpg files found below a folder
// (or of every photo type, when asked: IsPhotoFileName).
// It is the one list every effect window draws from; the control window shows
// it (ListBox1) and keeps a scratch list (ListBox2) that the shuffle builds in.
// A path keeps its name's bytes exactly (PathFromNative, NativePath.h), also
// where they are not UTF-8; open it with OpenForReading and show it with
// DisplayPath.
#include "app/PhotoListModel.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace orb {

// Outcome of a scan: empty error text when it ran to its end.
struct [[nodiscard]] ScanStatus {
    QString error;
    // Folders met on the way that could not be read (listed as empty).
    int unreadableFolders = 0;
    bool ok() const { return error.isEmpty(); }
};

// Whether a file name counts as a photo: its extension (from the last "." on)
// is ".jpg" with the letters A-Z in any case; with allTypes also ".jpeg",
// ".jpe", ".png", ".webp", ".heic", ".heif" or ".avif". Only the name is
// looked at.
bool IsPhotoFileName(const QString &name, bool allTypes = false);

// How a walk reads folders and which files it takes.
struct ScanOptions {
    // Read folders through QDir instead of the system's calls (see
    // PhotoList::SetPortableListing).
    bool portable = false;
    // Take every photo type, not only ".jpg" (IsPhotoFileName).
    bool allTypes = false;
};

// Where WalkPhotoFolders hands each folder's photos, in listing order.
using FolderPhotosSink = std::function<void(QStringList &&photos)>;

// The walk of ScanFolder, without a list: hands the photos of each folder below
// folder to sink, depth first, a folder's subfolders (each with its whole
// subtree) before the folder's own photos; every folder read is handed over,
// also one without photos. Hidden entries count; nothing is sorted. A folder
// that does not exist, an empty or malformed path, or one too long for the
// system stops the walk at once with an error. A folder that cannot be read
// lists as empty and is counted (ScanStatus::unreadableFolders). A folder
// reached a second time (through a symbolic link) is skipped, so a link loop
// ends. Once *stop turns true the walk ends soon after (between two entries),
// hands nothing more over and returns no error.
ScanStatus WalkPhotoFolders(const QString &folder, ScanOptions options, const FolderPhotosSink &sink,
                            const std::atomic<bool> *stop = nullptr);

// What WalkPhotoFolders would stop on at folder itself, found without reading
// the folder: a missing folder, an empty or malformed path, one too long, a
// file. A folder that cannot be read is no error.
ScanStatus CheckScanFolder(const QString &folder, bool portable);

// The drive part of a path: "C:" for "C:\x", "\\server\share" for
// "\\server\share\x", empty when the path has neither.
QString ExtractFileDrive(const QString &path);

// The folder that path names, as an absolute path, when it exists; else its nearest
// existing parent, except the file system's root and, for a relative path, the
// working directory (neither tells where the user's photos are). Empty when
// there is none.
QString NearestExistingFolder(const QString &path);

class PhotoList {
public:
    PhotoList();
    ~PhotoList();
    PhotoList(const PhotoList &) = delete;
    PhotoList &operator=(const PhotoList &) = delete;

    // The list and the scratch list as models for the two list views.
    PhotoListModel *Model() const { return m_model.get(); }
    PhotoListModel *ScratchModel() const { return m_scratch.get(); }

    int Count() const { return m_model->Count(); }
    // Full path of photo i; empty when i is outside the list.
    QString At(int i) const;
    const QStringList &Items() const { return m_model->Items(); }

    void Clear();

    // Appends the photos below folder, depth first: a folder's subfolders (each
    // with its whole subtree) in listing order, then its own photos in listing
    // order; one list update per folder. Hidden entries count; nothing is sorted.
    // A folder that does not exist, an empty or malformed path, or one too long
    // for the system stops the scan at once with an error; what was appended
    // before stays. A folder that cannot be read lists as empty. A folder reached
    // a second time in the same scan (through a symbolic link) is skipped, so a
    // link loop ends.
    ScanStatus ScanFolder(const QString &folder);

    // Empties the list, then scans folder.
    ScanStatus Load(const QString &folder);

    // Shuffles the list in the RandomImages order (see PhotoShuffle.h): the new
    // order is built in the scratch list, which then replaces the list.
    void RandomImages(const std::function<int(int)> &random);

    // Reads folders through QDir instead of the system's directory calls (the
    // only way on systems without them; tests run both). QDir decodes Unix
    // names that are not UTF-8 lossily, so only the system's calls keep them.
    void SetPortableListing(bool on) { m_options.portable = on; }
    bool PortableListing() const { return m_options.portable; }
    // Scans take every photo type, not only ".jpg" (IsPhotoFileName); off
    // at first.
    void SetAllPhotoTypes(bool on) { m_options.allTypes = on; }
    bool AllPhotoTypes() const { return m_options.allTypes; }
    const ScanOptions &Options() const { return m_options; }

private:
    std::unique_ptr<PhotoListModel> m_model;
    std::unique_ptr<PhotoListModel> m_scratch;
    ScanOptions m_options;
};

} // namespace orb
