#pragma once
// Picks how much a view spends per frame from its own frame times.
//
// The steps (a ladder), from full quality down. On a graphics card: 4 samples
// per pixel; smoothed edges (a coverage fade in the plane shader) instead;
// anisotropic filtering 4x; none; plain edges; the nearest mipmap level
// instead of a blend of two; 75% of the window's resolution. A software
// rasteriser, where multisampling and anisotropic filtering cost most, starts
// at smoothed edges with trilinear filtering and gives up the filtering before
// the edges: there the edges cost little and blending two mipmap levels much
// (bench/edges_bench measures both), and it never lowers the resolution:
// there, scaling a smaller frame up to the window costs more than drawing it
// whole (at 1920 x 1080 the scaled copy alone took about 39 ms).
// So sharpness goes last: on a graphics card the resolution is lowered only
// while the frame rate is under 30 (a slower show looks worse than a softer
// one), never below 75%, and drawn into a smaller framebuffer scaled up to
// the window.
//
// Frame intervals that a hold of the program clock stretched are not fed.
// Down: when the median interval of the last few seconds is over the budget
// (20 ms: the display's rate cannot be kept), or more than a tenth of them
// are jerks (over 30 ms: an uneven show looks worse than a softer one), one
// step, then the new step gets
// a few seconds of its own before it is judged. Up: when the median has kept
// the display's rate (at most `displayMs` plus a little) for a calm period,
// one step; if that step proves too slow it is taken back, and the calm period
// asked for before trying it again doubles, so the view never flickers between
// two steps. A machine that keeps the display's rate never leaves full quality.
#include <cstdint>
#include <vector>

class QString;

namespace orb {

struct RenderQuality {
    int samples = 4;          // per pixel; 0: none
    float anisotropy = 16;    // 1: none
    float scale = 1;          // of the window's resolution
    bool smoothEdges = false; // planes' edges faded over a pixel (without multisampling)
    bool trilinear = true;    // blends two mipmap levels; false: the nearest level only
    bool operator==(const RenderQuality &) const = default;
};

// How the edges are anti-aliased at a quality: "msaaN" (N samples a pixel),
// "edge" (smoothed edges) or "none".
QString AntiAliasingName(const RenderQuality &quality);

class QualityGovernor {
public:
    struct Settings {
        double budgetMs = 20;           // a frame slower than this misses the display
        double jerkMs = 30;             // a frame slower than this shows as a jerk
        double jerkShare = 0.1;         // of the frames judged that may be jerks
        double displayMs = 1000.0 / 60; // the fastest frames come
        double judgeMs = 2000;          // time of frames the median is taken over
        double calmMs = 10000;          // of kept rate before a step up is tried
        double longestCalmMs = 320000;
        double resolutionMs = 1000.0 / 30; // the resolution is lowered only while the median is above this
    };

    // The ladder of a graphics card (starting at 4 samples per pixel).
    static const std::vector<RenderQuality> &Steps();
    // The ladder of a software rasteriser (starting at smoothed edges).
    static const std::vector<RenderQuality> &SoftwareSteps();

    QualityGovernor() : QualityGovernor(Settings{}) {}
    explicit QualityGovernor(Settings s, const std::vector<RenderQuality> &steps = Steps())
        : m_settings(s), m_steps(&steps), m_calmNeeded(steps.size(), s.calmMs)
    {
    }

    // Climbs another ladder from its top (one of the two above).
    void setSteps(const std::vector<RenderQuality> &steps);
    const std::vector<RenderQuality> &steps() const { return *m_steps; }

    // One frame interval (ms) not stretched by a hold. True when the step
    // changed with it.
    bool frame(double intervalMs);
    // The window was hidden or shown: the frames before say nothing of what
    // comes (the step itself is kept).
    void restart();

    int step() const { return m_step; }
    RenderQuality quality() const { return (*m_steps)[std::size_t(m_step)]; }
    // Fixes the step (the snapshot tool, tests); the governor goes on from it.
    void setStep(int step);

private:
    double percentile(double p) const;
    void moveTo(int step);

    Settings m_settings;
    const std::vector<RenderQuality> *m_steps;
    int m_step = 0;
    std::vector<double> m_window; // intervals of the last judgeMs
    double m_windowMs = 0;
    double m_sinceChangeMs = 0;       // time of frames since the last change
    double m_calmMs = 0;              // time of kept rate in a row
    std::vector<double> m_calmNeeded; // per step: calm asked for before stepping up to it
    int m_probedFrom = -1;            // the step a step up came from, while it is judged
};

} // namespace orb
