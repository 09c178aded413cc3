// Frame figures and the quality governor: fed by hand with frame intervals.
// Every quality step draws the same scene.
#include "RenderTestScene.h"
#include "platform/render/EffectView.h"
#include "platform/render/FrameStats.h"
#include "platform/render/QualityGovernor.h"
#include "platform/render/TextureCache.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <gtest/gtest.h>

using namespace orb;
using namespace orb::test;

namespace {

// Feeds `ms`-long frames for `totalMs`; the steps seen after each change.
std::vector<int> Feed(QualityGovernor &g, double ms, double totalMs)
{
    std::vector<int> changes;
    for (double t = 0; t < totalMs; t += ms)
        if (g.frame(ms))
            changes.push_back(g.step());
    return changes;
}

} // namespace

TEST(FrameStats, IntervalsPercentilesAndHolds)
{
    FrameStats s;
    EXPECT_FALSE(s.running());
    const std::int64_t ms = 1'000'000;
    s.start();
    s.frameShown(0, 0); // the baseline
    for (int i = 1; i <= 98; ++i)
        s.frameShown(i * 10 * ms, 0);
    s.frameShown(98 * 10 * ms + 40 * ms, 0);      // a slow frame
    s.frameShown(98 * 10 * ms + 1240 * ms, 1000); // a hold of 1 s inside
    EXPECT_EQ(s.frames(), 101u);
    EXPECT_DOUBLE_EQ(s.frameMsPercentile(0.5), 10);
    EXPECT_DOUBLE_EQ(s.frameMsPercentile(0.99), 40);
    EXPECT_DOUBLE_EQ(s.frameMsMax(), 1200);
    EXPECT_DOUBLE_EQ(s.frameMsMaxUnheld(), 40);
    EXPECT_DOUBLE_EQ(s.longestHoldMs(), 1000);
    EXPECT_NEAR(s.framesPerSecond(), 100.0 / 2.22, 1e-9);
    s.noteSceneObjects(40);
    s.noteSceneObjects(12);
    EXPECT_EQ(s.line("wall", 321.4),
              "frame-stats effect=wall frames=101 fps=45.0 p50_ms=10.0 p99_ms=40.0 max_ms=1200.0 "
              "max_unheld_ms=40.0 longest_hold_ms=1000 scene_objects_peak=40 peak_rss_mb=321");

    s.start(); // a new showing starts afresh
    EXPECT_EQ(s.frames(), 0u);
    EXPECT_DOUBLE_EQ(s.frameMsMax(), 0);
    EXPECT_EQ(Percentile({}, 0.5), 0);
}

TEST(QualityGovernor, AFastMachineKeepsFullQuality)
{
    QualityGovernor g;
    // At the display's rate, with timer jitter, for ten minutes.
    for (int i = 0; i < 36000; ++i)
        EXPECT_FALSE(g.frame(i % 2 ? 16.0 : 17.4));
    EXPECT_EQ(g.step(), 0);
    EXPECT_EQ(g.quality(), (RenderQuality{4, 16, 1}));
}

TEST(QualityGovernor, StepsDownOneAtATimeUntilFramesFit)
{
    // Cost per step on a slow machine: 45, 30, 24, 19 ms ...
    const std::vector<double> cost = {45, 30, 24, 19, 12, 8};
    QualityGovernor g;
    std::vector<int> seen;
    for (int i = 0; i < 20000; ++i)
        if (g.frame(cost[std::size_t(g.step())]))
            seen.push_back(g.step());
    // Down to the first step that keeps the budget, and no step back up:
    // 19 ms does not keep the display's rate.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(g.quality(), (RenderQuality{0, 1, 1, true, true}));
    // Each step had its few seconds before the next one: no sudden drop to the bottom.
    QualityGovernor quick;
    EXPECT_EQ(Feed(quick, 100, 1900), std::vector<int>{});
    EXPECT_EQ(Feed(quick, 100, 200), std::vector<int>{1});
    EXPECT_EQ(Feed(quick, 100, 1800), std::vector<int>{});
    EXPECT_EQ(Feed(quick, 100, 200), std::vector<int>{2});
}

TEST(QualityGovernor, StepsBackUpWhenThereIsRoomWithoutFlickering)
{
    QualityGovernor g;
    g.setStep(3);
    // A light scene: the display's rate at step 3 and at step 2, too slow at step 1.
    const std::vector<double> cost = {40, 30, 16.7, 16.7, 16.7, 16.7};
    std::vector<int> seen;
    double elapsed = 0, lastChange = 0;
    std::vector<double> gaps;
    while (elapsed < 30 * 60 * 1000.0) {
        const double ms = cost[std::size_t(g.step())];
        elapsed += ms;
        if (g.frame(ms)) {
            seen.push_back(g.step());
            gaps.push_back(elapsed - lastChange);
            lastChange = elapsed;
        }
    }
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], 2);
    EXPECT_EQ(seen[1], 1); // tried
    EXPECT_EQ(seen[2], 2); // and taken back
    for (int s : seen)
        EXPECT_GE(s, 1) << "never above the step that proved too slow";
    // Each further try waits about twice as long as the one before, up to
    // five minutes: in half an hour a handful of tries, each taken back
    // after its first judgement.
    EXPECT_LE(seen.size(), 20u);
    for (std::size_t i = 5; i < gaps.size(); i += 2)
        EXPECT_GE(gaps[i], std::min(1.8 * gaps[i - 2], 320000.0)) << i;
    for (std::size_t i = 2; i < gaps.size(); i += 2)
        EXPECT_LE(gaps[i], 2100) << i;
}

TEST(QualityGovernor, AStepUpThatHoldsIsKeptAndRestartForgetsOldFrames)
{
    QualityGovernor g;
    g.setStep(2);
    EXPECT_EQ(Feed(g, 16.7, 11000), std::vector<int>{});
    EXPECT_EQ(Feed(g, 16.7, 1100), std::vector<int>{1});
    EXPECT_EQ(Feed(g, 16.7, 12100), std::vector<int>{0});
    EXPECT_EQ(Feed(g, 16.7, 60000), std::vector<int>{});
    // After a restart the step gets its full time again, and frames from
    // before it are not judged with the ones after.
    EXPECT_EQ(Feed(g, 25, 900), std::vector<int>{});
    g.restart();
    EXPECT_EQ(Feed(g, 25, 1500), std::vector<int>{});
    EXPECT_EQ(Feed(g, 25, 600), std::vector<int>{1});
}

TEST(QualityGovernor, StepsDownForJerksThoughMostFramesAreFast)
{
    // Frames at the display's rate with one slow frame every `every`: more
    // than a tenth of jerks (over 30 ms) costs a step; fewer, or slow frames
    // that are no jerks, do not.
    struct Case {
        int every;
        double slowMs;
        bool stepsDown;
    };
    for (const Case c : {Case{5, 45, true}, Case{8, 35, true}, Case{12, 45, false}, Case{3, 28, false}}) {
        QualityGovernor g;
        int changes = 0;
        for (int i = 0; i < 600; ++i)
            changes += g.frame(i % c.every == 0 ? c.slowMs : 16.7);
        EXPECT_EQ(g.step() > 0, c.stepsDown) << "every " << c.every << " at " << c.slowMs;
        if (c.stepsDown) {
            EXPECT_GE(changes, 1);
        }
    }
}

TEST(QualityGovernor, LaddersGiveUpEdgesAndFilteringBeforeResolutionAndNeverGoBelowThreeQuarters)
{
    // A graphics card lowers the resolution last; a software rasteriser never
    // does (scaling the smaller frame up costs it more than the frame saves).
    for (const auto *steps : {&QualityGovernor::Steps(), &QualityGovernor::SoftwareSteps()}) {
        bool lowered = false;
        for (const RenderQuality &q : *steps) {
            EXPECT_GE(q.scale, 0.75f);
            if (q.scale < 1) {
                lowered = true;
                EXPECT_EQ(AntiAliasingName(q), "none");
                EXPECT_FALSE(q.trilinear);
                EXPECT_EQ(q.anisotropy, 1);
            }
        }
        EXPECT_EQ(lowered, steps == &QualityGovernor::Steps());
        EXPECT_EQ(steps->front().scale, 1);
    }
    // A graphics card starts at 4 samples a pixel, a software rasteriser at
    // smoothed edges (multisampling costs it four times the plain frame).
    EXPECT_EQ(AntiAliasingName(QualityGovernor::Steps().front()), "msaa4");
    EXPECT_EQ(AntiAliasingName(QualityGovernor::SoftwareSteps().front()), "edge");
}

TEST(QualityGovernor, ASoftwareRasteriserKeepsSmoothedEdgesWhenTheNearestMipmapLevelIsEnough)
{
    // Frame costs shaped like a software rasteriser's: a blend of two mipmap
    // levels costs a quarter more than the nearest level, smoothed edges a
    // twentieth; the plain frame with the nearest level takes `plainMs`.
    auto cost = [](const RenderQuality &q, double plainMs) {
        return plainMs * (q.trilinear ? 1.25 : 1.0) * (q.smoothEdges ? 1.05 : 1.0) * q.scale * q.scale;
    };
    struct Case {
        const char *name;
        double plainMs;
        const char *endsAt; // the anti-aliasing the view settles at
        bool trilinear;
    };
    for (const Case c : {Case{"fast", 10, "edge", true}, Case{"edges fit without the blend", 16.5, "edge", false},
                         Case{"edges do not fit", 19.5, "none", false}}) {
        QualityGovernor g(QualityGovernor::Settings{}, QualityGovernor::SoftwareSteps());
        for (int i = 0; i < 3000; ++i)
            g.frame(cost(g.quality(), c.plainMs));
        EXPECT_EQ(AntiAliasingName(g.quality()).toStdString(), c.endsAt) << c.name;
        EXPECT_EQ(g.quality().trilinear, c.trilinear) << c.name;
        EXPECT_EQ(g.quality().scale, 1.0f) << c.name;
    }
    // Each step down saves: none is given up for nothing.
    const std::vector<RenderQuality> &steps = QualityGovernor::SoftwareSteps();
    for (std::size_t i = 1; i < steps.size(); ++i)
        EXPECT_LT(cost(steps[i], 10), cost(steps[i - 1], 10)) << "step " << i;
}

TEST(QualityGovernor, LowersTheResolutionOnlyUnderThirtyFramesASecond)
{
    struct Case {
        const char *name;
        double lastFullMs; // a frame at the lowest step of full resolution
        bool lowers;
    };
    for (const Case c : {Case{"31 fps", 32, false}, Case{"29 fps", 34.5, true}}) {
        QualityGovernor g(QualityGovernor::Settings{}, QualityGovernor::Steps());
        const int last = int(g.steps().size()) - 1;
        // Each step above it is too slow (jerks), the reduced resolution fast.
        std::vector<double> cost(g.steps().size(), 45);
        cost[std::size_t(last - 1)] = c.lastFullMs;
        cost[std::size_t(last)] = 16.7;
        std::vector<int> seen;
        for (int i = 0; i < 3000; ++i)
            if (g.frame(cost[std::size_t(g.step())]))
                seen.push_back(g.step());
        EXPECT_EQ(g.step(), c.lowers ? last : last - 1) << c.name;
        EXPECT_EQ(g.quality().scale, c.lowers ? 0.75f : 1.0f) << c.name;
    }
}

TEST(EffectView, EveryQualityStepDrawsTheScene)
{
    TestScene scene(0xFF000080);
    scene.AddPlane(nullptr, {0, 0, 0}, 4, 4, SolidImage(64, 64, kRed));
    EffectView view;
    view.setViewport(&scene.viewport);
    view.resize(200, 150);
    view.show();
    int shown = 0;
    view.setFrameShown([&](std::int64_t, double) { ++shown; });
    for (int step = 0; step < int(QualityGovernor::Steps().size()); ++step) {
        view.setQualityStep(step);
        const QImage frame = view.grabFramebuffer();
        ASSERT_FALSE(frame.isNull());
        EXPECT_EQ(frame.size(), QSize(200, 150) * view.devicePixelRatio());
        const QPointF centre = scene.Project({0, 0, 0}, frame.size());
        EXPECT_TRUE(ColourNear(PixelAt(frame, centre), kRed, 3)) << "step " << step;
        EXPECT_TRUE(ColourNear(frame.pixel(2, 2), 0xFF000080, 3)) << "step " << step;
    }
    EXPECT_EQ(shown, int(QualityGovernor::Steps().size()));
    EXPECT_FALSE(view.adaptiveQuality());
}

TEST(EffectView, AdaptiveOnASoftwareRasteriserStartsAtSmoothedEdgesFixedStaysAtFourSamples)
{
    TestScene scene(0xFF000080);
    scene.AddPlane(nullptr, {0, 0, 0}, 4, 4, SolidImage(64, 64, kRed));
    EffectView view;
    view.setViewport(&scene.viewport);
    view.resize(200, 150);
    view.show();
    ASSERT_FALSE(view.grabFramebuffer().isNull());
    EXPECT_EQ(AntiAliasingName(view.quality()), "msaa4");
    view.setAdaptiveQuality(true);
    ASSERT_FALSE(view.grabFramebuffer().isNull());
    const bool software =
        IsSoftwareRenderer(reinterpret_cast<const char *>(view.context()->functions()->glGetString(GL_RENDERER)));
    EXPECT_EQ(AntiAliasingName(view.quality()), software ? "edge" : "msaa4");
    EXPECT_EQ(view.quality().scale, 1.0f);
    view.setAdaptiveQuality(false);
    EXPECT_EQ(AntiAliasingName(view.quality()), "msaa4");
}

TEST(SceneRenderer, SoftwareRasterisersAreKnownByName)
{
    for (const char *name :
         {"llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Google SwiftShader", "Software Rasterizer"})
        EXPECT_TRUE(IsSoftwareRenderer(name)) << name;
    for (const char *name : {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "NVIDIA GeForce RTX 3060/PCIe/SSE2",
                             "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", ""})
        EXPECT_FALSE(IsSoftwareRenderer(name)) << name;
}
