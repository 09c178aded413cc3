#pragma once
// Where the export writes its video: a hidden file of its own beside the
// target, which takes the target's place only once the video is complete.
// An older video at the target stays as it was until then; a failed export
// takes only its own file away. The only thing ever replaced is a regular
// file: a target that is a device, a fifo, a folder or a link to one is
// refused before anything is made.
#include <QString>

namespace orb {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile(); // discard() unless the video was placed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Checks the target and makes the hidden file beside it. An error text
    // (one line) when the target is refused or the folder cannot be written;
    // then nothing was made.
    QString open(const QString &target, bool overwrite);

    // The file to write the video into.
    const QString &workPath() const { return m_work; }
    // The target as given.
    const QString &target() const { return m_target; }
    // Whether a file was at the target when the export began.
    bool hadOlder() const { return m_hadOlder; }

    // The video is complete: it takes the target's place. An error text when
    // it cannot; then its file is removed.
    QString commit();
    // The video was cut short: it is kept under the target's name when no
    // file was there, otherwise beside it as NAME.partial.EXT (numbered when
    // that is taken). *keptAt: where it is now. An error text when it cannot.
    QString keepCutShort(QString *keptAt);
    // Removes the file the export made (nothing else).
    void discard();

private:
    // Gives the video file the name path: 0, or the system's error number.
    int placeAt(const QString &path, bool replace);

    QString m_target;   // as given
    QString m_resolved; // the target with links followed: where the video goes
    QString m_work;     // the hidden file, empty once placed or removed
    bool m_overwrite = false;
    bool m_hadOlder = false;
};

} // namespace orb
