#pragma once
// The mark a paused show wears: two short white bars with a soft dark shadow,
// small, in the top-right corner. It is shown whole when the show pauses,
// starts fading after HoldMs and is gone FadeMs later. Its times are wall
// milliseconds from any start (the program clock stands while the show is
// paused); the caller tells them.
#include <QImage>
#include <QRect>
#include <QSize>

#include <optional>

namespace orb {

class PauseMark {
public:
    static constexpr qint64 HoldMs = 2000;
    static constexpr qint64 FadeMs = 600;
    // The picture's size and its distance from the view's edges, in view
    // (device-independent) pixels.
    static constexpr int Size = 40;
    static constexpr int Margin = 24;

    void show(qint64 nowMs) { m_shownAt = nowMs; }
    void hide() { m_shownAt.reset(); }
    // 1 while shown whole, falling to 0 over the fade; 0 once faded or hidden.
    double opacity(qint64 nowMs) const;
    // Shown and not yet faded away.
    bool visible(qint64 nowMs) const { return opacity(nowMs) > 0; }
    // Fading now or still to fade: the view must draw again until it is gone.
    bool changing(qint64 nowMs) const { return m_shownAt && nowMs < *m_shownAt + HoldMs + FadeMs; }

    // The picture on a transparent ground (premultiplied), at `dpr` device
    // pixels a view pixel.
    static QImage picture(qreal dpr);
    // Where the picture goes in a view of `viewPixels` device pixels.
    static QRect place(QSize viewPixels, qreal dpr);

private:
    std::optional<qint64> m_shownAt;
};

} // namespace orb
