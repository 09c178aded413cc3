#pragma once
// The effects of one video in turn. Each has an equal share of the frames, in
// the order named; when its share begins the one before is closed as Esc
// closes it and it is launched as its button would. They share one photo list
// (and its order, reshuffles included) and one photo source, as the app's
// windows share the control window's; each window is made on its first turn
// and kept, so a later turn of the same effect launches it again as the app
// does.
//
// Between two effects the picture fades to the background colour and back:
// over the outgoing effect's last FadeSeconds to its viewport's colour (which
// pulses on meanwhile), then over the incoming one's first FadeSeconds from
// the colour it reached, held: so the frames at the cut are one bare colour,
// and the incoming viewport's own colour (not yet pulsing on its first frame)
// shows only through the fade. A single effect never fades.
#include "effects/Effects.h"
#include "effects/framework/PlainShowOptions.h"

#include <QSize>

#include <cstdint>
#include <memory>
#include <vector>

namespace orb {

class PhotoSource;

class EffectSequence {
public:
    static constexpr double FadeSeconds = 0.5;
    // The full weight of a fade: the bare background colour.
    static constexpr int FullFade = 256;

    // The shares of `frames` frames at fps for these effects (at least one
    // frame each). Launches nothing yet.
    EffectSequence(std::vector<const EffectInfo *> effects, std::int64_t frames, int fps);
    ~EffectSequence();
    EffectSequence(const EffectSequence &) = delete;
    EffectSequence &operator=(const EffectSequence &) = delete;

    // Launches the first effect: its windows read options and load from
    // source; photos are decoded no larger than frameSize can show.
    void start(PlainShowOptions *options, PhotoSource *source, QSize frameSize);
    // Frame n is about to be drawn (n = 0, 1, ... in order, at its program
    // time): at the start of a share, its effect takes over. The viewport to
    // draw.
    TViewport3D &enter(std::int64_t n);

    // How the frame entered last is faded once drawn: weight 0 (not at all)
    // to FullFade (the bare colour), towards colour.
    struct Fade {
        int weight = 0;
        TAlphaColor colour = 0;
    };
    Fade fade() const { return m_fade; }
    // The first frame of effect i's share (i == count(): the end).
    std::int64_t shareStart(std::size_t i) const;
    std::size_t count() const { return m_effects.size(); }

private:
    void launch(std::size_t i);
    // The weight of frame n's fade.
    int fadeWeight(std::int64_t n) const;

    std::vector<const EffectInfo *> m_effects;
    std::int64_t m_frames;
    std::int64_t m_fadeFrames;
    PlainShowOptions *m_options = nullptr;
    PhotoSource *m_source = nullptr;
    QSize m_frameSize;
    std::vector<std::unique_ptr<EffectWindow>> m_windows; // one for each effect launched so far
    EffectWindow *m_current = nullptr;
    std::size_t m_playing = 0;
    Fade m_fade;
};

} // namespace orb
