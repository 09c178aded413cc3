#pragma once
// The export's progress bar: one line on a terminal, redrawn in place, e.g.
//    45% [#########           ]  270/600 frames  1.32x real time  0:12 left
// Nothing at all when the stream is not a terminal (a pipe, a log file).
#include <QString>

#include <cstdint>
#include <cstdio>

namespace orb {

// The line for done of total frames after wallSeconds, at fps frames a second
// of video, fitted to columns characters (the bar takes what the figures leave).
QString ProgressLine(std::int64_t done, std::int64_t total, int fps, double wallSeconds, int columns);

class ProgressBar {
public:
    // Draws on stream only when it is a terminal.
    explicit ProgressBar(std::FILE *stream);
    bool enabled() const { return m_enabled; }
    // Redraws at most a few times a second, and always for the last frame.
    void update(std::int64_t done, std::int64_t total, int fps, double wallSeconds);
    // Ends the line (once something was drawn).
    void end();

private:
    std::FILE *m_stream;
    bool m_enabled;
    bool m_drawn = false;
    double m_lastSeconds = -1;
};

} // namespace orb
