// The shared photo pipeline of the effect windows on a hand-driven clock.
#include "Fixtures.h"
#include "effects/framework/PlainShowOptions.h"
#include "effects/framework/PrefetchPhotoSource.h"
#include "effects/pages/Unit3.h"
#include "effects/side/Unit7.h"
#include "effects/wheel/Unit13.h"
#include "platform/clock/ProgramClock.h"
#include "platform/scene/Keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace orb;
using namespace orb::test;

namespace {

// The shared pipeline as a window takes it that adds only the scale and the
// template entry animation's handlers (on the slide pages' template row).
class PipelineWindow : public EffectWindow {
public:
    explicit PipelineWindow(ShowOptions *options) : EffectWindow(TemplateRowOf(3), options) {}

protected:
    void SetUpClone(TImage3D *clone) override
    {
        clone->Scale = {0.5f, 0.5f, 1};
        HandOverTemplateHandlers(clone);
    }
};

// The bare shared pipeline on the top view's template row: it sets nothing up.
class BarePipelineWindow : public EffectWindow {
public:
    explicit BarePipelineWindow(ShowOptions *options) : EffectWindow(TemplateRowOf(6), options) {}
};

class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        programClock().reset();
        RandomSeed(7);
        dir = QDir(tmp.path());
        for (int i = 0; i < 5; ++i)
            opts.photos << writeJpeg(dir, QStringLiteral("p%1.jpg").arg(i), 64 + 16 * i, 48);
    }
    // A window whose template entry animation moves clones from Z 0 to 10 in 1 s.
    template <class W>
    std::unique_ptr<W> window()
    {
        auto w = std::make_unique<W>(&opts);
        TFloatAnimation *entry = EffectWindow::FirstFloatAnimation(w->ImageBase, 0);
        entry->SetPropertyName("Position.Z");
        entry->StartValue = 0;
        entry->StopValue = 10;
        entry->Duration = 1;
        return w;
    }
    void launch(EffectWindow &w)
    {
        w.Show();
        w.Timer1->SetEnabled(!w.Timer1->Enabled());
    }
    static TFloatAnimation *entryOf(TImage3D *clone) { return EffectWindow::FirstFloatAnimation(clone, 0); }

    QTemporaryDir tmp;
    QDir dir;
    PlainShowOptions opts;
};

} // namespace

TEST_F(PipelineTest, FirstCloneOneIntervalAfterLaunchRevealedOnTheNextTick)
{
    auto w = window<PipelineWindow>();
    launch(*w);
    programClock().advance(999);
    EXPECT_TRUE(w->FDisplayImageArray.empty());
    programClock().advance(1);
    ASSERT_EQ(w->FDisplayImageArray.size(), 1u);
    TImage3D *first = w->FDisplayImageArray[0];
    EXPECT_EQ(first->Name, "Image3d0");
    EXPECT_TRUE(first->Visible);
    EXPECT_EQ(first->Scale, (TPoint3D{0.5f, 0.5f, 1}));
    EXPECT_EQ(first->Bitmap.Width(), 64); // no fit in this window
    EXPECT_FALSE(entryOf(first)->Running());
    EXPECT_EQ(w->FQueueImageArray.size(), 1u);
    // The next tick comes 500 to 799 ms later and starts it.
    const int interval = w->Timer1->Interval();
    EXPECT_GE(interval, 500);
    EXPECT_LT(interval, 800);
    programClock().advance(interval - 1);
    EXPECT_FALSE(entryOf(first)->Running());
    programClock().advance(1);
    EXPECT_TRUE(entryOf(first)->Running());
    EXPECT_EQ(w->FTotalDone, 1);
    EXPECT_EQ(w->FDisplayImageArray.size(), 2u);
    EXPECT_EQ(w->FCurrentIndex, 2);
    EXPECT_EQ(w->FImage3dIndex, 2);
}

TEST_F(PipelineTest, EscStopsNewClonesWhileRevealedOnesFinishHidden)
{
    auto w = window<PipelineWindow>();
    launch(*w);
    programClock().advance(1000);
    programClock().advance(w->Timer1->Interval()); // reveals the first, makes a second
    TImage3D *revealed = w->FDisplayImageArray[0];
    TImage3D *queued = w->FDisplayImageArray[1];
    w->FormKeyDown('A');
    EXPECT_TRUE(w->Visible());
    w->FormKeyDown(vkEscape);
    EXPECT_FALSE(w->Visible());
    EXPECT_FALSE(w->Timer1->Enabled());
    programClock().advance(5000);
    EXPECT_EQ(w->FDisplayImageArray.size(), 2u);
    EXPECT_EQ(revealed->Position.Z, 10); // finished while hidden
    EXPECT_FALSE(entryOf(queued)->Running());

    // Launch again: the clone queued before the close is revealed first.
    launch(*w);
    programClock().advance(w->Timer1->Interval());
    EXPECT_TRUE(entryOf(queued)->Running());
    EXPECT_EQ(w->FDisplayImageArray.size(), 3u);

    // Any mouse button closes it too.
    w->FormMouseDown(Qt::RightButton, Qt::RightButton, 5, 5);
    EXPECT_FALSE(w->Visible());
    EXPECT_FALSE(w->Timer1->Enabled());
}

TEST_F(PipelineTest, DamagedMissingAndOutOfRangeEntriesAreSkipped)
{
    opts.photos = {writeBytes(dir, "bad.jpg", "not a jpeg"), opts.photos[0], dir.filePath("gone.jpg"),
                   writeBytes(dir, "empty.jpg", {}), opts.photos[1]};
    auto w = window<PipelineWindow>();
    launch(*w);
    programClock().advance(1000);
    ASSERT_EQ(w->FDisplayImageArray.size(), 1u);
    EXPECT_EQ(w->FDisplayImageArray[0]->Bitmap.Width(), 64); // p0, after bad.jpg
    EXPECT_EQ(w->FCurrentIndex, 2);
    programClock().advance(w->Timer1->Interval());
    ASSERT_EQ(w->FDisplayImageArray.size(), 2u);
    EXPECT_EQ(w->FDisplayImageArray[1]->Bitmap.Width(), 80); // p1, after two bad ones
    EXPECT_EQ(opts.shuffles, 1);                             // ran past the end

    // A cursor beyond the end (the list was reloaded shorter) moves on too.
    w->FCurrentIndex = 40;
    programClock().advance(w->Timer1->Interval());
    EXPECT_EQ(w->FDisplayImageArray.size(), 3u);
}

TEST_F(PipelineTest, PhotosThatFailCostABoundedTimePerTickAndTheNextTickGoesOn)
{
    // Two hundred damaged photos before a good one; each look at the wall
    // clock finds another millisecond gone.
    QStringList list;
    for (int i = 0; i < 200; ++i)
        list << writeBytes(dir, QStringLiteral("bad%1.jpg").arg(i), "zz");
    opts.photos = list << opts.photos[0];
    struct TickingWaiter : Waiter {
        mutable double now = 0;
        void waitFor(int) override {}
        bool waitUntil(const std::function<bool()> &ready, int) override { return ready(); }
        double wallMs() const override { return now += 1; }
    };
    programClock().setWaiter(std::make_shared<TickingWaiter>());
    auto w = window<PipelineWindow>();
    launch(*w);
    programClock().advance(1000);
    EXPECT_TRUE(w->FDisplayImageArray.empty()) << "the tick gave up before the good photo";
    EXPECT_GT(w->FCurrentIndex, 0);
    EXPECT_LE(w->FCurrentIndex, int(EffectWindow::FailureBudgetMs) + 2);
    // The following ticks go on from there, and the good photo comes.
    for (int i = 0; i < 100 && w->FDisplayImageArray.empty(); ++i)
        programClock().advance(w->Timer1->Interval());
    ASSERT_EQ(w->FDisplayImageArray.size(), 1u);
    EXPECT_EQ(w->FDisplayImageArray[0]->Bitmap.Width(), 64);
}

TEST_F(PipelineTest, NoPhotoMeansNoCloneAndTheTimerGoesOn)
{
    for (const QStringList &list :
         {QStringList{}, QStringList{dir.filePath("x.jpg"), writeBytes(dir, "b.jpg", "zz")}}) {
        SetUp();
        opts.photos = list;
        auto w = window<PipelineWindow>();
        const int before = w->Viewport3D1->ChildrenCount();
        launch(*w);
        programClock().advance(20000);
        EXPECT_TRUE(w->Timer1->Enabled());
        EXPECT_TRUE(w->FDisplayImageArray.empty());
        EXPECT_TRUE(w->FQueueImageArray.empty());
        EXPECT_EQ(w->Viewport3D1->ChildrenCount(), before);
        EXPECT_GT(w->FImage3dIndex, 20); // AddImage ran on every tick
    }
}

TEST_F(PipelineTest, FirstTwoWindowsHandTheirClonesTheTemplateHandlers)
{
    auto w = window<PipelineWindow>();
    int processed = 0, finished = 0;
    TFloatAnimation *tmplEntry = EffectWindow::FirstFloatAnimation(w->ImageBase, 0);
    tmplEntry->OnProcess = [&](TComponent *) { ++processed; };
    tmplEntry->OnFinish = [&](TComponent *) { ++finished; };
    launch(*w);
    programClock().advance(1000 + 800 + 1000); // first clone revealed and done
    EXPECT_GT(processed, 30);
    EXPECT_GE(finished, 1);
}

TEST_F(PipelineTest, HandlersOfTheTemplateNeverFireForClonesElsewhere)
{
    auto w = window<BarePipelineWindow>();
    int calls = 0;
    TFloatAnimation *tmplEntry = EffectWindow::FirstFloatAnimation(w->ImageBase, 0);
    tmplEntry->OnProcess = [&](TComponent *) { ++calls; };
    tmplEntry->OnFinish = [&](TComponent *) { ++calls; };
    launch(*w);
    programClock().advance(5000);
    EXPECT_GE(w->FDisplayImageArray.size(), 3u);
    EXPECT_EQ(calls, 0);
}

TEST_F(PipelineTest, SceneTemplateOfEachWindow)
{
    struct Row {
        int form;
        bool camera;
        float cameraZ;
        bool timerOn;
        int interval;
        bool imageText;
        PhotoFit fit;
    } rows[] = {
        {2, true, -100, false, 1000, true, PhotoFit::none()},
        {3, true, -100, false, 1000, false, PhotoFit::none()},
        {4, true, -100, false, 1000, false, PhotoFit::height(900)},
        {5, true, -900, false, 1000, true, PhotoFit::height(600)},
        {7, false, 0, false, 1000, true, PhotoFit::height(600)},
        {9, true, -900, false, 1000, true, PhotoFit::width(300)},
        {10, true, -100, false, 200, true, PhotoFit::height(600)},
        {13, true, -100, true, 200, true, PhotoFit::width(600)},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.form);
        EffectWindow w(TemplateRowOf(r.form), &opts);
        // The pulse runs from creation: the background already shows its start colour.
        EXPECT_EQ(w.Viewport3D1->Color, w.ColorAnimation1->StartValue);
        EXPECT_EQ(w.Camera1 != nullptr, r.camera);
        if (r.camera) {
            EXPECT_EQ(w.Camera1->Position.Z, r.cameraZ);
            EXPECT_EQ(w.Camera1->AngleOfView, 50);
            EXPECT_EQ(w.Camera1->Target.get(), w.ImageBase);
            EXPECT_EQ(w.Viewport3D1->CurrentCamera(), w.Camera1);
        }
        EXPECT_EQ(w.Timer1->Enabled(), r.timerOn);
        EXPECT_EQ(w.Timer1->Interval(), r.interval);
        EXPECT_EQ(w.ImageText->Visible, r.imageText);
        EXPECT_EQ(w.ImageText->Bitmap.Width(), 200);
        EXPECT_EQ(w.ImageText->Bitmap.Pixel(10, 10), 0xFFFFFFFFu);
        EXPECT_TRUE(w.ColorAnimation1->Running());
        EXPECT_EQ(w.Fit(), r.fit);
        EXPECT_EQ(w.ImageBase->WrapMode, TImageWrapMode::Fit);
        EXPECT_TRUE(w.ImageBase->Bitmap.IsEmpty());
        EXPECT_EQ(w.Caption, QStringLiteral("Form%1").arg(r.form));
    }
    TForm13 wheel(&opts);
    EXPECT_EQ(wheel.ImageBase->Parent(), wheel.Dummy1);
    EXPECT_EQ(wheel.ImageBase->RotationAngle.X(), 90);
    TForm3 pages(&opts);
    EXPECT_EQ(pages.Caption, "0");
}

TEST_F(PipelineTest, TemplateRowBuildsEveryAnimationCompleteOnItsTarget)
{
    using namespace std::chrono_literals;
    SceneTemplate t;
    t.templateInDummy = true;
    t.animations = {
        {.name = "Fade",
         .tag = 7,
         .property = "Opacity",
         .start = 0.25f,
         .stop = 1,
         .startFromCurrent = true,
         .duration = 10s,
         .delay = 1500ms,
         .loop = true,
         .autoReverse = true,
         .interpolation = TInterpolationType::Back,
         .type = TAnimationType::Out},
        {.on = AnimationTarget::Camera, .name = "Run", .property = "Position.Z", .start = -9000, .stop = 9000},
        {.on = AnimationTarget::Dummy, .name = "Turn", .tag = 12, .property = "RotationAngle.Z", .stop = 360},
        {.name = "Holder", .tag = 1},
    };
    t.pulse = PulseRow(TAlphaColors::Black, TAlphaColors::Royalblue);
    EffectWindow w(t, &opts);

    struct Built {
        TFloatAnimation *a;
        TFmxObject *parent;
        const char *name, *property;
        int tag;
        float start, stop, duration, delay;
        bool fromCurrent, loop, reverse;
        TInterpolationType curve;
        TAnimationType type;
    } rows[] = {
        {w.Animation(7), w.ImageBase, "Fade", "Opacity", 7, 0.25f, 1, 10, 1.5f, true, true, true,
         TInterpolationType::Back, TAnimationType::Out},
        {w.Animation(1), w.ImageBase, "Holder", "", 1, 0, 0, 0.2f, 0, false, false, false, TInterpolationType::Linear,
         TAnimationType::In},
        {w.Animation(12, AnimationTarget::Dummy), w.Dummy1, "Turn", "RotationAngle.Z", 12, 0, 360, 0.2f, 0, false,
         false, false, TInterpolationType::Linear, TAnimationType::In},
        {w.FloatAnimation2, w.Camera1, "Run", "Position.Z", 0, -9000, 9000, 0.2f, 0, false, false, false,
         TInterpolationType::Linear, TAnimationType::In},
    };
    for (const Built &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NE(r.a, nullptr);
        EXPECT_EQ(r.a->Parent(), r.parent);
        EXPECT_EQ(r.a->Name, r.name);
        EXPECT_EQ(r.a->PropertyName(), r.property);
        EXPECT_EQ(r.a->IsBound(), *r.property != 0);
        EXPECT_EQ(r.a->Tag, r.tag);
        EXPECT_EQ(r.a->StartValue, r.start);
        EXPECT_EQ(r.a->StopValue, r.stop);
        EXPECT_EQ(r.a->Duration, r.duration);
        EXPECT_EQ(r.a->Delay, r.delay);
        EXPECT_EQ(r.a->StartFromCurrent, r.fromCurrent);
        EXPECT_EQ(r.a->Loop, r.loop);
        EXPECT_EQ(r.a->AutoReverse, r.reverse);
        EXPECT_EQ(r.a->Interpolation, r.curve);
        EXPECT_EQ(r.a->AnimationType, r.type);
        EXPECT_FALSE(r.a->Enabled()); // only the pulse runs from the start
    }
    // On each target in row order, the camera's first animation being FloatAnimation2.
    const std::vector<TFmxObject *> &children = w.ImageBase->Children();
    EXPECT_LT(std::find(children.begin(), children.end(), w.Animation(7)),
              std::find(children.begin(), children.end(), w.Animation(1)));
    EXPECT_EQ(w.ColorAnimation1->StartValue, TAlphaColors::Black);
    EXPECT_EQ(w.ColorAnimation1->StopValue, TAlphaColors::Royalblue);
    EXPECT_TRUE(w.ColorAnimation1->Running());
    EXPECT_EQ(w.ColorAnimation1->Parent(), w.Viewport3D1);

    // A tag the row does not have, or a row on a target the scene lacks, is said at once.
    EXPECT_THROW(w.Animation(99), std::logic_error);
    EXPECT_THROW(w.Animation(7, AnimationTarget::Camera), std::logic_error);
    SceneTemplate noDummy = t;
    noDummy.templateInDummy = false;
    EXPECT_THROW((EffectWindow{noDummy, &opts}), std::logic_error);
    SceneTemplate noCamera = t;
    noCamera.hasCamera = false;
    EXPECT_THROW((EffectWindow{noCamera, &opts}), std::logic_error);
    // No row on the camera: no FloatAnimation2.
    SceneTemplate bare;
    EXPECT_EQ(EffectWindow(bare, &opts).FloatAnimation2, nullptr);
}

TEST_F(PipelineTest, SideViewClosesOnEscOnlyAndOthersOnAnyPress)
{
    TForm7 side(&opts);
    EXPECT_EQ(side.Camera1, nullptr);
    EXPECT_EQ(side.Viewport3D1->CurrentCamera(), side.Viewport3D1->DesignCamera());
    ASSERT_EQ(side.Labels.size(), 1u);
    EXPECT_EQ(side.Labels[0].text, "Right click and mouse move to rotate view");
    side.Show();
    side.Timer1->SetEnabled(true);
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        side.FormMouseDown(b, b, 10, 10);
    EXPECT_TRUE(side.Visible());
    EXPECT_TRUE(side.Timer1->Enabled());
    side.FormKeyDown(vkEscape);
    EXPECT_FALSE(side.Visible());

    // The wheel window's timer runs from creation and makes nothing.
    TForm13 wheel(&opts);
    EXPECT_EQ(EffectWindow::FirstFloatAnimation(wheel.Dummy1, 12) != nullptr, true);
    programClock().advance(5000);
    EXPECT_TRUE(wheel.FDisplayImageArray.empty());
}

TEST_F(PipelineTest, TheSharedPipelineRetiresNothingOfItsOwn)
{
    // A window that takes the shared steps as they are keeps every photo; only
    // a window whose choreography has a limit sets one.
    EffectWindow w(TemplateRowOf(6), &opts);
    launch(w);
    programClock().advance(1000 + 40 * 800);
    EXPECT_GE(w.FDisplayImageArray.size(), 40u);
    EXPECT_EQ(int(w.FDisplayImageArray.size()), w.FImage3dIndex);
}

TEST_F(PipelineTest, ARetiredCloneLeavesEveryList)
{
    auto w = window<PipelineWindow>();
    launch(*w);
    programClock().advance(1000 + 3 * 800);
    ASSERT_GE(w->FDisplayImageArray.size(), 3u);
    TImage3D *a = w->FDisplayImageArray[0];
    TImage3D *b = w->FDisplayImageArray[1];
    w->FDisposeImageArray = {a, b};
    w->Retire(a);
    EXPECT_EQ(std::count(w->FDisplayImageArray.begin(), w->FDisplayImageArray.end(), a), 0);
    EXPECT_EQ(w->FDisposeImageArray, std::vector<TImage3D *>{b});
    // Dispose all takes b out of the display list too: nothing is left to be
    // destroyed twice, and no list holds a dead clone.
    ObjectGuard bAlive(b);
    w->DisposeAll();
    EXPECT_FALSE(bAlive.alive());
    EXPECT_EQ(std::count(w->FDisplayImageArray.begin(), w->FDisplayImageArray.end(), b), 0);
    EXPECT_TRUE(w->FDisposeImageArray.empty());
    w->RetireOldestPast(0);
    EXPECT_TRUE(w->FDisplayImageArray.empty());
    EXPECT_TRUE(w->FQueueImageArray.empty());
}

namespace {
// A photo list whose reshuffle fails: the step after a photo has loaded.
struct FailingShuffle : PlainShowOptions {
    void RandomImages() override { throw std::runtime_error("shuffle failed"); }
};
} // namespace

TEST_F(PipelineTest, ACloneThatFailsAfterItsPhotoLoadedIsNotLeftInTheScene)
{
    FailingShuffle failing;
    failing.photos = QStringList{opts.photos.front()};
    EffectWindow w(TemplateRowOf(6), &failing);
    const int before = w.Viewport3D1->ChildrenCount();
    launch(w);
    programClock().advance(1000);
    EXPECT_EQ(w.FImage3dIndex, 1);
    EXPECT_TRUE(w.FDisplayImageArray.empty());
    EXPECT_TRUE(w.FQueueImageArray.empty());
    EXPECT_EQ(w.Viewport3D1->ChildrenCount(), before);
}

TEST_F(PipelineTest, ThousandsOfDamagedFilesAreSkippedInBulkOnceTheLookAheadKnowsThem)
{
    // Six thousand empty files before a good photo; each look at the wall
    // clock finds another millisecond gone. Asking for each of them in turn
    // would take hundreds of ticks; known to be bad, they are stepped over in
    // bulk, by the tick and by the frames after it.
    QStringList list;
    for (int i = 0; i < 6000; ++i)
        list << writeBytes(dir, QStringLiteral("empty%1.jpg").arg(i), QByteArray());
    opts.photos = list << opts.photos[0];
    struct TickingWaiter : Waiter {
        mutable double now = 0;
        void waitFor(int) override {}
        bool waitUntil(const std::function<bool()> &ready, int) override
        {
            while (!ready())
                std::this_thread::yield();
            return true;
        }
        double wallMs() const override { return now += 1; }
    };
    programClock().setWaiter(std::make_shared<TickingWaiter>());
    PrefetchPhotoSource ahead;
    auto w = window<PipelineWindow>();
    w->SetPhotoSource(&ahead);
    launch(*w);
    programClock().advance(1000);
    EXPECT_TRUE(w->FDisplayImageArray.empty());
    ahead.waitForIdle(); // the scout has looked over the list meanwhile
    // One tick steps over about two thousand (its budget), the frames before
    // the next tick over the rest; without them it would take three ticks.
    int ticks = 0;
    while (w->FDisplayImageArray.empty() && ticks < 20) {
        programClock().advance(w->Timer1->Interval());
        ++ticks;
    }
    ASSERT_EQ(w->FDisplayImageArray.size(), 1u);
    EXPECT_LE(ticks, 2);
    EXPECT_EQ(w->FDisplayImageArray[0]->Bitmap.Width(), 64);
    w->Hide();
}

// The registration lines: each makes its own window, whose number and row are
// the ones registered, under a name no other effect has.
TEST(Effects, EachRegistrationLineMakesItsOwnWindow)
{
    PlainShowOptions opts;
    QStringList names;
    for (const EffectInfo &e : Effects()) {
        SCOPED_TRACE(e.name);
        const std::unique_ptr<EffectWindow> w = e.make(&opts);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->FormNumber(), e.form);
        EXPECT_EQ(e.templateRow().formNumber, e.form);
        EXPECT_EQ(FindEffect(e.form), &e);
        EXPECT_EQ(FindEffect(QString::fromLatin1(e.name)), &e);
        // Names match in any case.
        EXPECT_EQ(FindEffect(QString::fromLatin1(e.name).toUpper()), &e);
        EXPECT_EQ(FindEffect(QString::fromLatin1(e.name).replace(0, 1, QChar::fromLatin1(e.name[0]).toUpper())), &e);
        EXPECT_FALSE(w->LaunchRecipe().empty());
        EXPECT_FALSE(names.contains(QString::fromLatin1(e.name)));
        names << QString::fromLatin1(e.name);
    }
    EXPECT_EQ(FindEffect(1), nullptr);
    EXPECT_EQ(FindEffect(QStringLiteral("wal")), nullptr);
    EXPECT_EQ(FindEffect(QStringLiteral("wall ")), nullptr);
    EXPECT_EQ(CreateEffectWindow(14, &opts), nullptr);
}
