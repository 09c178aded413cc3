// Photos space: forty framed photos in their box, the flight to the third photo
// with its spin and pause, and what a stop in mid-flight, a flight of no
// distance, a closed window or a list with nothing to load do to it.
#include "EffectTest.h"
#include "effects/framework/Launcher.h"
#include "effects/framework/PlainShowOptions.h"
#include "effects/space/Unit8.h"
#include "platform/clock/ProgramClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <thread>

using namespace orb;
using namespace orb::test;

namespace {

// What the camera and the target are at the moment of a pause.
struct Landing {
    std::int64_t frame = 0;
    int ms = 0;
    TPoint3D camera;
    bool hasTarget = false;
    TPoint3D target;
    float targetTurn = -1;
    QString targetName;
};

// Records every timed hold (the pause after a flight) without waiting.
struct PauseRecorder : Waiter {
    std::function<void(int)> onPause;
    void waitFor(int ms) override
    {
        if (onPause)
            onPause(ms);
    }
    bool waitUntil(const std::function<bool()> &ready, int) override
    {
        while (!ready())
            std::this_thread::yield();
        return true;
    }
};

bool finite(const TPoint3D &p)
{
    return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z);
}

class SpaceTest : public EffectTest<TForm8> {
protected:
    static constexpr std::uint64_t Seed = 8;

    void SetUp() override
    {
        // Narrow photos keep the cards small: fitted to 600 high they are
        // 100 to 570 pixels wide.
        setUpEffect(Seed, 48, [](int i) { return QSize(10 + i, 60); });
        good = opts.photos;
        auto recorder = std::make_shared<PauseRecorder>();
        recorder->onPause = [this](int ms) {
            Landing l;
            l.frame = programClock().frameCount();
            l.ms = ms;
            l.camera = w->Camera1->Position;
            if (TImage3D *t = w->Target()) {
                l.hasTarget = true;
                l.target = t->Position;
                l.targetTurn = t->RotationAngle.Y();
                l.targetName = t->Name;
            }
            landings.push_back(l);
        };
        programClock().setWaiter(recorder);
    }
    void TearDown() override { programClock().reset(); }

    QStringList good;
    std::vector<Landing> landings;
};

} // namespace

TEST_F(SpaceTest, LaunchPlacesFortyFramedPhotosInTheBoxAndFliesToTheFourth)
{
    launch();
    ASSERT_EQ(w->FDisplayImageArray.size(), 40u);
    EXPECT_EQ(w->FImage3dIndex, 41) << "forty, then one more for the first flight";
    EXPECT_EQ(w->FDisplayImageArray.front()->Name, "Image3d1") << "the first photo made was retired";
    ASSERT_EQ(w->Target(), w->FDisplayImageArray[2]);
    EXPECT_EQ(w->Target()->Name, "Image3d3");
    EXPECT_FALSE(w->Timer1->Enabled());

    // The draws per photo, in this order: depth, X, Y.
    RandomSeed(Seed);
    for (int k = 0; k <= 40; ++k) {
        const float z = float(Random(50) - 880);
        const float x = float(Random(200) / 10.0 - 10);
        const float y = float(Random(200) / 10.0 - 10);
        if (k == 0)
            continue; // retired
        SCOPED_TRACE(k);
        TImage3D *p = w->FDisplayImageArray[std::size_t(k - 1)];
        EXPECT_EQ(p->Position.Z, z);
        EXPECT_EQ(p->Position.X, x);
        EXPECT_EQ(p->Position.Y, y);
    }

    std::set<float> xs;
    for (TImage3D *p : w->FDisplayImageArray) {
        SCOPED_TRACE(p->Name.toStdString());
        EXPECT_GE(p->Position.Z, -880);
        EXPECT_LE(p->Position.Z, -831);
        EXPECT_EQ(p->Position.Z, std::round(p->Position.Z));
        for (float v : {p->Position.X, p->Position.Y}) {
            EXPECT_GE(v, -10);
            EXPECT_LE(v, 9.9f + 1e-5f);
            EXPECT_NEAR((v + 10) * 10, std::round((v + 10) * 10), 1e-3) << "on the grid of 0.1";
        }
        xs.insert(p->Position.X);
        // The thin frame: the photo fitted to 600 high and 5 pixels of white around it.
        const int index = p->Name.mid(7).toInt();
        EXPECT_EQ(p->Bitmap.Height(), 610);
        EXPECT_EQ(p->Bitmap.Width(), FittedSize({10 + index, 60}, PhotoFit::height(600)).width() + 10);
        EXPECT_EQ(p->Bitmap.Pixel(2, 300), TAlphaColors::White);
        EXPECT_GT(qRed(p->Bitmap.Pixel(8, 300)), 200) << "the photo's red left half";
        EXPECT_LT(qBlue(p->Bitmap.Pixel(8, 300)), 60);
        EXPECT_EQ(p->Scale, (TPoint3D{0.5f, 0.5f, 1}));
        EXPECT_EQ(p->Opacity, 1);
        EXPECT_TRUE(p->Visible);
    }
    EXPECT_GT(xs.size(), 20u);
    // The card canvas keeps the last card and stays in the scene.
    EXPECT_TRUE(w->ImageText->Visible);
    EXPECT_EQ(w->ImageText->Bitmap.Width(), w->FDisplayImageArray.back()->Bitmap.Width());

    // The flight is set up from the camera's start to the target's X.
    EXPECT_TRUE(w->FloatAnimation2->Running());
    EXPECT_EQ(w->FloatAnimation2->StartValue, 0);
    EXPECT_EQ(w->FloatAnimation2->StopValue, w->Target()->Position.X);
    EXPECT_EQ(w->FHoldCameraStartPosition, (TPoint3D{0, 0, -900}));
    EXPECT_FLOAT_EQ(w->Camera1->Position.Z, w->Target()->Position.Z + (-900 - w->Target()->Position.Z) - 5)
        << "the first frame steps 5 units back";
}

// ---- flights ----------------------------------------------------------------------

namespace {

struct Trace {
    TPoint3D camera;
    float firstTargetTurn = -1; // the first flight's target, while it exists
};

struct FlightCase {
    const char *name;
    bool photosLoad;                        // false: every file of the list is damaged
    std::function<void(SpaceTest &)> at150; // run after frame 150 of the first flight
    int landings;                           // pauses by frame 700
    int interrupted;                        // the landing that a stop completed, or -1
    std::function<void(SpaceTest &, const std::vector<Trace> &)> check;
};

void PrintTo(const FlightCase &c, std::ostream *os)
{
    *os << c.name;
}

} // namespace

// Access for the table's lambdas.
class SpaceFlights : public SpaceTest, public ::testing::WithParamInterface<FlightCase> {
public:
    TForm8 &window() { return *w; }
    PlainShowOptions &options() { return opts; }
    std::vector<Landing> &landed() { return landings; }
    const QStringList &goodPhotos() const { return good; }
    void relaunch() { launch(); }

    std::vector<ObjectGuard> before;
    TPoint3D afterStop;
    float oldStopValue = 0;
    ObjectGuard firstTarget;
};

TEST_P(SpaceFlights, EndsFacingTheTargetFromFiveUnitsAndPauses)
{
    const FlightCase &c = GetParam();
    if (!c.photosLoad)
        opts.photos = QStringList{writeBytes(dir, "a.jpg", "x"), writeBytes(dir, "b.jpg", QByteArray(400, '\x7f')),
                                  writeBytes(dir, "c.jpg", "\xff\xd8\xff")};
    launch();
    TImage3D *first = w->Target();
    firstTarget = ObjectGuard(first);
    std::vector<Trace> trace(1, Trace{w->Camera1->Position, first ? first->RotationAngle.Y() : -1});
    for (int f = 1; f <= 700; ++f) {
        programClock().advanceFrames(1);
        trace.push_back({w->Camera1->Position, firstTarget.alive() ? first->RotationAngle.Y() : -1});
        ASSERT_TRUE(finite(w->Camera1->Position)) << "frame " << f;
        if (TImage3D *t = w->Target()) {
            ASSERT_TRUE(std::isfinite(t->RotationAngle.Y())) << "frame " << f;
        }
        if (f == 150 && c.at150)
            c.at150(*this);
    }

    ASSERT_EQ(int(landings.size()), c.landings);
    for (std::size_t i = 0; i < landings.size(); ++i) {
        SCOPED_TRACE(i);
        const Landing &l = landings[i];
        EXPECT_EQ(l.ms, 1000);
        ASSERT_TRUE(l.hasTarget);
        if (int(i) != c.interrupted) {
            EXPECT_EQ(l.camera.X, l.target.X);
        }
        EXPECT_EQ(l.camera.Y, l.target.Y);
        EXPECT_EQ(l.camera.Z, l.target.Z - 5);
        EXPECT_EQ(l.targetTurn, 0) << "exactly 0: the target faces the camera";
    }
    if (c.photosLoad) {
        EXPECT_EQ(w->FDisplayImageArray.size(), 40u);
    }
    if (c.check)
        c.check(*this, trace);
}

namespace {

const FlightCase flightCases[] = {
    {"Normal", true,
     [](SpaceTest &t) {
         auto &s = static_cast<SpaceFlights &>(t);
         // Halfway: half of the way in X, Y and Z, and half of nine turns.
         TImage3D *target = s.window().Target();
         ASSERT_NE(target->Position.X, 0) << "the seed gives a flight of some distance";
         const TPoint3D cam = s.window().Camera1->Position;
         EXPECT_NEAR(cam.X, target->Position.X / 2, 1e-4);
         EXPECT_NEAR(cam.Y, target->Position.Y / 2, 1e-4);
         EXPECT_NEAR(cam.Z, (target->Position.Z - 900) / 2 - 5, 1e-3);
         EXPECT_NEAR(target->RotationAngle.Y(), 180, 0.05);
     },
     2, -1,
     [](SpaceTest &t, const std::vector<Trace> &trace) {
         auto &s = static_cast<SpaceFlights &>(t);
         const auto &l = s.landed();
         EXPECT_EQ(l[0].frame, 300) << "a flight takes 5 s";
         EXPECT_EQ(l[1].frame, 600);
         EXPECT_EQ(l[0].targetName, "Image3d3");
         EXPECT_EQ(l[1].targetName, "Image3d4") << "the photos are visited in the order they came";
         // Nine turns: the angle wraps up past 360 nine times on the way.
         int wraps = 0;
         for (std::size_t f = 1; f <= 300; ++f)
             wraps += trace[f].firstTargetTurn > trace[f - 1].firstTargetTurn;
         EXPECT_EQ(wraps, 9);
     }},
    {"NoDistance", true,
     [](SpaceTest &t) {
         // The next target gets this target's X: the camera will not move in X.
         auto &w = static_cast<SpaceFlights &>(t).window();
         w.FDisplayImageArray[3]->Position.X = w.Target()->Position.X;
     },
     2, -1,
     [](SpaceTest &t, const std::vector<Trace> &trace) {
         auto &s = static_cast<SpaceFlights &>(t);
         const auto &l = s.landed();
         EXPECT_EQ(l[1].frame, 600) << "it still takes 5 s";
         const TPoint3D h = l[0].camera, target = l[1].target;
         // Halfway in time, halfway along Y and Z.
         EXPECT_EQ(trace[450].camera.X, h.X);
         EXPECT_NEAR(trace[450].camera.Y, (h.Y + target.Y) / 2, 1e-4);
         EXPECT_NEAR(trace[450].camera.Z, (h.Z + target.Z) / 2 - 5, 1e-3);
         // The flight after it is a normal one again.
         EXPECT_TRUE(s.window().FloatAnimation2->Running());
         EXPECT_NE(trace[700].camera.Z, trace[600].camera.Z);
     }},
    {"RelaunchInMidFlight", true,
     [](SpaceTest &t) {
         auto &s = static_cast<SpaceFlights &>(t);
         for (TImage3D *p : s.window().FDisplayImageArray)
             s.before.emplace_back(p);
         s.oldStopValue = s.window().FloatAnimation2->StopValue;
         s.relaunch();
         s.afterStop = s.window().Camera1->Position;
     },
     2, 0,
     [](SpaceTest &t, const std::vector<Trace> &) {
         auto &s = static_cast<SpaceFlights &>(t);
         const auto &l = s.landed();
         for (const ObjectGuard &g : s.before)
             EXPECT_FALSE(g.alive()) << "all forty photos are new";
         // Forty new, one each for the launch's flight and for the flight its
         // stop completed, one for the flight after that.
         EXPECT_EQ(s.window().FImage3dIndex, 41 + 40 + 2 + 1);
         // The running flight was completed at once: X at its stop, its pause
         // taken, and the next flight set off from there, not from the start.
         EXPECT_EQ(l[0].frame, 150);
         EXPECT_EQ(l[0].camera.X, s.oldStopValue);
         EXPECT_EQ(s.afterStop.X, l[0].camera.X);
         EXPECT_FLOAT_EQ(s.afterStop.Z, l[0].camera.Z - 5);
         EXPECT_EQ(l[1].frame, 450);
     }},
    {"ClosedInMidFlight", true, [](SpaceTest &t) { static_cast<SpaceFlights &>(t).window().FormKeyDown(27); }, 2, -1,
     [](SpaceTest &t, const std::vector<Trace> &) {
         auto &s = static_cast<SpaceFlights &>(t);
         EXPECT_FALSE(s.window().Visible());
         EXPECT_EQ(s.landed()[1].frame, 600) << "the flights and their pauses go on while hidden";
     }},
    {"NothingLoads",
     false,
     {},
     0,
     -1,
     [](SpaceTest &t, const std::vector<Trace> &trace) {
         auto &s = static_cast<SpaceFlights &>(t);
         TForm8 &w = s.window();
         EXPECT_TRUE(w.FDisplayImageArray.empty());
         EXPECT_FALSE(w.FloatAnimation2->Running());
         EXPECT_EQ(trace.back().camera, (TPoint3D{0, 0, -900}));
         int planes = 0;
         for (TFmxObject *c : w.Viewport3D1->Children())
             planes += dynamic_cast<TImage3D *>(c) != nullptr;
         EXPECT_EQ(planes, 2) << "only the template and the card canvas: no empty frames";
         // The next launch, with photos that load, tries again.
         s.options().photos = s.goodPhotos();
         s.relaunch();
         EXPECT_EQ(w.FDisplayImageArray.size(), 40u);
         EXPECT_TRUE(w.FloatAnimation2->Running());
     }},
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Space, SpaceFlights, ::testing::ValuesIn(flightCases),
                         [](const ::testing::TestParamInfo<FlightCase> &i) { return std::string(i.param.name); });
