#pragma once
// Encodes 4:2:0 YUV pictures (BT.709, limited range: FrameConverter makes
// them from RGBA) into an H.264 video in an MP4 file with FFmpeg's libraries:
// libavcodec's libx264 encodes them, libavformat writes the file with its index at the front (it
// plays while it downloads).
//
// Two steps so that every refusal comes before a file exists: prepare()
// checks that the encoder is there and takes the settings, create() makes the
// file. Then addFrame() for each frame in order, and finish() to write the
// index; a file that was not finished does not play. A soundtrack, when set,
// goes into the same file, as long as the frames added.
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace orb {

class AudioEncoder;
struct YuvPicture;

struct VideoSettings {
    QSize size;                  // even sides (4:2:0 halves the colour planes)
    int fps = 30;                // frames a second; the time base is 1/fps
    int crf = 20;                // x264's constant rate factor: 0 (lossless) .. 51, lower is better
    QString preset = "veryfast"; // x264's speed against size: ultrafast .. veryslow
    int keyframeSeconds = 2;     // a key frame at least this often, so players can seek
};

class VideoEncoder {
public:
    // The encoder it uses.
    static constexpr const char *EncoderName = "libx264";
    // Its presets, fastest first.
    static QStringList Presets();

    VideoEncoder();
    ~VideoEncoder(); // closes the file unfinished when finish() did not run
    VideoEncoder(const VideoEncoder &) = delete;
    VideoEncoder &operator=(const VideoEncoder &) = delete;

    // Finds the encoder and opens it with the settings. An error text (one
    // line) when the encoder is missing or refuses them; empty when ready.
    QString prepare(const VideoSettings &settings);
    // Makes the file at path (replacing one that is there) and writes its
    // header. An error text when it cannot; then no file is left. Errors call
    // the file name (the path when empty).
    QString create(const QString &path, const QString &name = {});
    // Writes this soundtrack (prepared) into the file beside the frames: set
    // before create(), then used by this encoder's calls only.
    void setSoundtrack(AudioEncoder *audio) { m_audio = audio; }

    // Encodes one picture of the prepared size (the encoder copies it: it may
    // be written again once this returns). Frames are numbered in the order
    // they come: frame n is shown at n / fps seconds.
    QString addFrame(YuvPicture &picture);
    // Encodes what the encoder still holds and writes the index: the file is
    // complete and plays. An error text when that fails.
    QString finish();

    std::int64_t framesAdded() const { return m_frames; }
    // Seconds spent in the encoder's calls (this thread).
    double encodeSeconds() const { return m_encodeNs / 1e9; }

private:
    QString drain();

    struct Av;
    std::unique_ptr<Av> m_av;
    VideoSettings m_settings;
    std::int64_t m_frames = 0;
    std::int64_t m_encodeNs = 0;
    QString m_name; // the file, as errors call it
    AudioEncoder *m_audio = nullptr;
};

} // namespace orb
