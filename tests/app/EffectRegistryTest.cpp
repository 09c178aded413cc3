// An effect the app was never told about, registered only in this test: the
// command line finds it by name, the app's window set makes its window and
// host, the launch `--effect NAME` runs shows it and starts its timer, the
// program clock gives it ticks and the view draws its frames, and Esc closes
// it. Nothing in the app counts the effects.
#include "app/CommandLine.h"
#include "app/EffectCycle.h"
#include "app/EffectHost.h"
#include "app/EffectWindowSet.h"
#include "app/PhotoScan.h"
#include "app/Unit1.h"
#include "effects/Effects.h"
#include "effects/framework/PhotoSource.h"
#include "platform/clock/ProgramClock.h"
#include "tests/support/PhotoFiles.h"
#include "tests/support/TurnUntil.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace orb;

namespace {

// The least an effect is: its number, a one-step recipe and a tick that takes
// a photo each time, counted.
class TForm14 : public EffectWindow {
public:
    static SceneTemplate TemplateRow()
    {
        SceneTemplate t;
        t.formNumber = 14;
        t.fit = PhotoFit::height(100);
        t.card = PhotoCardStyle::full(12);
        t.launch = {LaunchStep::Show, LaunchStep::ToggleTimer};
        return t;
    }
    explicit TForm14(ShowOptions *options) : EffectWindow(TemplateRow(), options) {}

    int ticks = 0;
    void Timer1Timer() override
    {
        ++ticks;
        EffectWindow::Timer1Timer();
    }
};

// Registered once per run of the binary, before the first test needs it.
const EffectInfo *probe()
{
    static const EffectInfo *entry = RegisterEffect(Effect<TForm14>("probe"));
    return entry;
}

} // namespace

TEST(EffectRegistry, AnEffectRegisteredLastIsFoundAndNoNumberOrNameIsTakenTwice)
{
    ASSERT_NE(probe(), nullptr);
    EXPECT_EQ(probe()->form, 14);
    EXPECT_FALSE(probe()->interactive);
    EXPECT_EQ(FindEffect(QStringLiteral("probe")), probe());
    EXPECT_EQ(FindEffect(14), probe());
    EXPECT_EQ(&Effects().back(), probe());
    EXPECT_TRUE(EffectNames().contains(QStringLiteral("probe")));
    const std::vector<int> cycled = SaverCycleForms();
    EXPECT_NE(std::find(cycled.begin(), cycled.end(), 14), cycled.end());

    const std::size_t count = Effects().size();
    const struct {
        const char *what;
        EffectInfo entry;
    } refused[] = {
        {"its name again", Effect<TForm14>("probe")},
        {"a name taken by another number", {15, "spiral", "", false, probe()->make, probe()->templateRow}},
        {"a name taken, in another case", {15, "Spiral", "", false, probe()->make, probe()->templateRow}},
        {"its number under another name", Effect<TForm14>("probe2")},
        {"the control window's number", {1, "control", "", false, probe()->make, probe()->templateRow}},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RegisterEffect(c.entry), nullptr);
        EXPECT_EQ(Effects().size(), count);
    }
    EXPECT_EQ(FindEffect(QStringLiteral("probe2")), nullptr);
}

TEST(EffectRegistry, AnEffectRegisteredLastIsLaunchedByNameDrawnAndClosed)
{
    ASSERT_NE(probe(), nullptr);
    programClock().reset();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char *name : {"a.jpg", "b.jpg"})
        test::writeJpeg(QDir(dir.path()), QString::fromLatin1(name), 64, 48);

    const CommandLine line = ParseCommandLine({QStringLiteral("orbelin"), QStringLiteral("--folder"), dir.path(),
                                               QStringLiteral("--effect"), QStringLiteral("probe")});
    ASSERT_TRUE(line.start) << line.text.toStdString();
    ASSERT_EQ(line.start->effect, probe());

    TForm1 form;
    SyncPhotoSource photos;
    {
        EffectWindowSet windows(form, &photos);
        auto *window = dynamic_cast<TForm14 *>(form.EffectWindowOf(14));
        EffectHost *host = windows.hostOf(14);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(windows.hosts().size(), Effects().size());

        form.StartFromCommandLine(line.start->folder, line.start->effect->form);
        ASSERT_TRUE(test::turnUntil([&] { return window->Visible(); }));
        EXPECT_TRUE(window->Timer1->Enabled());
        EXPECT_TRUE(host->view()->isVisible());

        // Program time, by hand: the timer ticks and photos enter the scene.
        programClock().advance(5000);
        EXPECT_GT(window->ticks, 0);
        EXPECT_TRUE(window->ShowsPhotos());
        host->repaintIfShown();
        const std::uint64_t before = host->view()->renderStats().frames;
        EXPECT_FALSE(host->view()->grabFramebuffer().isNull());
        EXPECT_GT(host->view()->renderStats().frames, before);

        // Esc on the view closes it as it closes every effect window.
        static_cast<ViewInput *>(host)->KeyDown(27, QChar(27), Qt::NoModifier);
        EXPECT_FALSE(window->Visible());
        EXPECT_FALSE(window->Timer1->Enabled());
        EXPECT_FALSE(host->view()->isVisible());
        ASSERT_TRUE(test::turnUntil([] { return PhotoScan::ThreadsRunning() == 0; }));
    }
    // The set took its windows out of the launchers as it went.
    EXPECT_EQ(form.EffectWindowOf(14), nullptr);
    EXPECT_EQ(form.EffectWindowOf(FindEffect(QStringLiteral("spiral"))->form), nullptr);
}
