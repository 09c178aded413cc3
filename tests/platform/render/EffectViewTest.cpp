// The effect view: input reaches the listener in the viewport's terms, the
// viewport follows the view's size, and the view draws the scene.
#include "RenderTestScene.h"
#include "platform/render/EffectView.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWheelEvent>

#include <string>
#include <vector>

using namespace orb;
using namespace orb::test;

namespace {

// Writes every call down as a line, so a test compares one list.
struct Recorder : ViewInput {
    std::vector<std::string> calls;
    void KeyDown(int key, QChar keyChar, Qt::KeyboardModifiers modifiers) override
    {
        calls.push_back("key " + std::to_string(key) + " char " + std::to_string(keyChar.unicode()) + " mods " +
                        std::to_string(int(modifiers)));
    }
    void MouseDown(Qt::MouseButton button, Qt::MouseButtons held, float x, float y) override
    {
        calls.push_back(Mouse("down", int(button), held, x, y));
    }
    void MouseUp(Qt::MouseButton button, Qt::MouseButtons held, float x, float y) override
    {
        calls.push_back(Mouse("up", int(button), held, x, y));
    }
    void MouseMove(Qt::MouseButtons held, float x, float y) override { calls.push_back(Mouse("move", 0, held, x, y)); }
    void MouseWheel(int delta) override { calls.push_back("wheel " + std::to_string(delta)); }

    static std::string Mouse(const char *what, int button, Qt::MouseButtons held, float x, float y)
    {
        return std::string(what) + " " + std::to_string(button) + " held " + std::to_string(int(held)) + " at " +
               std::to_string(int(x)) + "," + std::to_string(int(y));
    }
};

void Send(QObject *w, QEvent *e)
{
    QGuiApplication::sendEvent(w, e);
}

TEST(EffectView, InputReachesTheListenerInViewportTerms)
{
    TestScene scene;
    EffectView view;
    view.setViewport(&scene.viewport);
    Recorder recorder;
    view.setInput(&recorder);

    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    Send(&view, &esc);
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
    Send(&view, &a);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    Send(&view, &enter);

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(30, 40), QPointF(1030, 540), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    Send(&view, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(35.5, 41), QPointF(1035.5, 541), Qt::NoButton,
                     Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
    Send(&view, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(36, 42), QPointF(1036, 542), Qt::RightButton,
                        Qt::LeftButton, Qt::NoModifier);
    Send(&view, &release);
    QWheelEvent wheel(QPointF(10, 10), QPointF(1010, 510), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    Send(&view, &wheel);

    const std::vector<std::string> expected = {
        "key 27 char 27 mods 0",
        "key " + std::to_string(int(Qt::Key_A)) + " char 65 mods " + std::to_string(int(Qt::ShiftModifier)),
        "key 13 char 13 mods 0",
        Recorder::Mouse("down", int(Qt::LeftButton), Qt::LeftButton, 30, 40),
        Recorder::Mouse("move", 0, Qt::LeftButton | Qt::RightButton, 35.5f, 41),
        Recorder::Mouse("up", int(Qt::RightButton), Qt::LeftButton, 36, 42),
        "wheel -240",
    };
    EXPECT_EQ(recorder.calls, expected);

    // Without a listener nothing is called.
    view.setInput(nullptr);
    Send(&view, &esc);
    EXPECT_EQ(recorder.calls.size(), expected.size());
}

TEST(EffectView, KeepsTheViewportSizedAndDrawsIt)
{
    TestScene scene(0xFF000080);
    scene.AddPlane(nullptr, {0, 0, 0}, 4, 4, SolidImage(16, 16, kRed));
    EffectView view;
    view.setViewport(&scene.viewport);
    view.resize(200, 150);
    view.show();

    // Each frame sizes the viewport to the window first.
    const QImage frame = view.grabFramebuffer();
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(scene.viewport.Width, 200);
    EXPECT_EQ(scene.viewport.Height, 150);
    const QPointF centre = scene.Project({0, 0, 0}, frame.size());
    EXPECT_TRUE(ColourNear(PixelAt(frame, centre), kRed, 3));
    EXPECT_TRUE(ColourNear(frame.pixel(2, 2), 0xFF000080, 3));
    EXPECT_GE(view.renderStats().frames, 1u);

    view.resize(90, 60);
    EXPECT_EQ(view.grabFramebuffer().size(), QSize(90, 60) * view.devicePixelRatio());
    EXPECT_EQ(scene.viewport.Width, 90);
    EXPECT_EQ(scene.viewport.Height, 60);
}

TEST(EffectView, FrozenKeepsTheLastFrameAndHidingGivesTexturesBack)
{
    TestScene scene(0xFF000080);
    TImage3D *plane = scene.AddPlane(nullptr, {0, 0, 0}, 4, 4, SolidImage(16, 16, kRed));
    EffectView view;
    bool frozen = false;
    view.setFrozenWhile([&] { return frozen; });
    view.setViewport(&scene.viewport);
    view.resize(200, 150);
    view.show();
    QImage frame = view.grabFramebuffer();
    const QPointF centre = scene.Project({0, 0, 0}, frame.size());
    ASSERT_TRUE(ColourNear(PixelAt(frame, centre), kRed, 3));
    EXPECT_EQ(view.renderStats().cachedTextures, 1);

    // A half-built scene is not drawn while frozen: the screen keeps the
    // last frame.
    frozen = true;
    plane->Bitmap = TBitmap(SolidImage(16, 16, kGreen));
    scene.viewport.Color = 0xFF800000;
    const auto drawn = view.renderStats().frames;
    EXPECT_TRUE(view.grabFramebuffer().isNull());
    view.requestFrame();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.renderStats().frames, drawn);

    frozen = false;
    frame = view.grabFramebuffer();
    EXPECT_TRUE(ColourNear(PixelAt(frame, centre), kGreen, 3));
    EXPECT_TRUE(ColourNear(frame.pixel(2, 2), 0xFF800000, 3));

    view.hide();
    EXPECT_EQ(view.renderStats().cachedTextures, 0);
    view.show();
    frame = view.grabFramebuffer();
    EXPECT_TRUE(ColourNear(PixelAt(frame, centre), kGreen, 3));
    EXPECT_EQ(view.renderStats().cachedTextures, 1);
}

TEST(EffectView, ALabelIsDrawnOverTheSceneUntilHidden)
{
    TestScene scene(0xFF000080);
    EffectView view;
    view.setViewport(&scene.viewport);
    view.resize(200, 150);
    view.show();
    const QRect rect(8, 8, 150, 30);
    view.showLabel(QStringLiteral("WWWWWWWW"), rect, QFont(QStringLiteral("Sans"), 16), Qt::white);
    EXPECT_TRUE(view.labelShown());
    EXPECT_EQ(view.labelText(), QStringLiteral("WWWWWWWW"));

    // The text's own pixels, drawn the same way, are where the view shows white.
    QImage expected(rect.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter p(&expected);
        p.setFont(QFont(QStringLiteral("Sans"), 16));
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, rect.width(), rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("WWWWWWWW"));
    }
    auto whiteInLabel = [&](const QImage &frame) {
        int white = 0;
        for (int y = 0; y < rect.height(); ++y)
            for (int x = 0; x < rect.width(); ++x)
                if (qAlpha(expected.pixel(x, y)) == 255 &&
                    ColourNear(frame.pixel(rect.x() + x, rect.y() + y), 0xFFFFFFFF, 8))
                    ++white;
        return white;
    };
    int textPixels = 0;
    for (int y = 0; y < rect.height(); ++y)
        for (int x = 0; x < rect.width(); ++x)
            textPixels += qAlpha(expected.pixel(x, y)) == 255;
    ASSERT_GT(textPixels, 50);

    QImage frame = view.grabFramebuffer();
    ASSERT_EQ(frame.size(), QSize(200, 150) * view.devicePixelRatio());
    if (view.devicePixelRatio() == 1) {
        EXPECT_EQ(whiteInLabel(frame), textPixels);
        // Around the text the scene shows through.
        EXPECT_TRUE(ColourNear(frame.pixel(rect.right() + 10, 20), 0xFF000080, 3));
        EXPECT_TRUE(ColourNear(frame.pixel(3, 3), 0xFF000080, 3));
    }

    view.hideLabel();
    EXPECT_FALSE(view.labelShown());
    frame = view.grabFramebuffer();
    EXPECT_EQ(whiteInLabel(frame), 0);
}

namespace {

// Collects Qt's warnings while it lives.
class WarningLog {
public:
    WarningLog() { s_log = &m_lines, m_previous = qInstallMessageHandler(&Handle); }
    ~WarningLog() { qInstallMessageHandler(m_previous), s_log = nullptr; }
    QString all() const { return m_lines.join('\n'); }

private:
    static void Handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (s_log && type != QtDebugMsg && type != QtInfoMsg)
            s_log->append(message);
    }
    static inline QStringList *s_log = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

TEST(EffectView, ALabelShownOnEveryRelaunchReplacesItsTextureInItsOwnContext)
{
    // Each launch hides the view (its context is then no longer current) and
    // shows the label before the view is shown again.
    TestScene scene(0xFF000080);
    EffectView view;
    view.setViewport(&scene.viewport);
    view.resize(200, 150);
    view.show();
    const QRect rect(8, 8, 150, 30);
    auto labelPixels = [&](const QImage &frame) { return frame.copy(rect); };
    WarningLog warnings;
    std::vector<QImage> shown;
    for (const char *text : {"WWWWWWWW", "IIII", "WWWWWWWW"}) {
        view.hide();
        view.showLabel(QString::fromLatin1(text), rect, QFont(QStringLiteral("Sans"), 16), Qt::white);
        view.show();
        const QImage frame = view.grabFramebuffer();
        ASSERT_FALSE(frame.isNull());
        shown.push_back(labelPixels(frame));
    }
    EXPECT_FALSE(warnings.all().contains("not been destroyed")) << warnings.all().toStdString();
    EXPECT_NE(shown[0], shown[1]); // the new text, not the old texture
    EXPECT_EQ(shown[0], shown[2]);
}

TEST(EffectView, ItsFirstExposureShowsTheBackgroundEvenWhileFrozen)
{
    // A launcher may hold the clock right after showing the window (waiting
    // for its first photos): the window must not stay unpainted meanwhile.
    TestScene scene(0xFF3080C0);
    scene.AddPlane(nullptr, {0, 0, 0}, 4, 4, SolidImage(16, 16, kRed));
    EffectView view;
    bool frozen = true;
    view.setFrozenWhile([&] { return frozen; });
    view.setViewport(&scene.viewport);
    view.resize(200, 150);
    for (int round = 0; round < 2; ++round) { // a first showing and a relaunch
        SCOPED_TRACE(round);
        frozen = true;
        const auto scenesBefore = view.renderStats().frames;
        // Hidden means unexposed (the server says so a little later).
        for (int i = 0; i < 100 && view.isExposed(); ++i)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ASSERT_FALSE(view.isExposed());
        view.show();
        for (int i = 0; i < 100 && !view.isExposed(); ++i)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ASSERT_TRUE(view.isExposed());
        QCoreApplication::processEvents();
        EXPECT_EQ(view.renderStats().frames, scenesBefore); // no scene drawn while frozen
        const QImage onScreen = view.screen()->grabWindow(view.winId()).toImage();
        ASSERT_FALSE(onScreen.isNull());
        const QPoint middle(onScreen.width() / 2, onScreen.height() / 2);
        EXPECT_TRUE(ColourNear(onScreen.pixel(middle), 0xFF3080C0, 3)) << std::hex << onScreen.pixel(middle);
        EXPECT_TRUE(ColourNear(onScreen.pixel(2, 2), 0xFF3080C0, 3)) << std::hex << onScreen.pixel(2, 2);

        // The hold over, the scene follows.
        frozen = false;
        view.requestFrame();
        QCoreApplication::processEvents();
        EXPECT_GT(view.renderStats().frames, scenesBefore);
        view.hide();
    }
}

TEST(EffectView, AHiddenViewGivesItsWindowBackAndEveryShowingHoldsTheSame)
{
    // An effect launched and closed again and again: each showing holds the
    // textures of its scene, its window and a context, each hiding gives all
    // of them back (a software rasteriser keeps a window's buffers for as
    // long as the context that drew into it lives).
    TestScene scene(0xFF000080);
    scene.AddPlane(nullptr, {0, 0, 0}, 4, 4, SolidImage(64, 64, kRed));
    EffectView view;
    view.setViewport(&scene.viewport);
    view.resize(200, 150);
    EXPECT_FALSE(view.holdsGraphics()) << "made before it was ever shown";
    WarningLog warnings;
    std::size_t textureBytes = 0;
    for (int launch = 0; launch < 20; ++launch) {
        SCOPED_TRACE(launch);
        view.showLabel(QStringLiteral("label"), QRect(8, 8, 60, 20), QFont(QStringLiteral("Sans"), 10), Qt::white);
        view.show();
        const QImage frame = view.grabFramebuffer();
        ASSERT_FALSE(frame.isNull());
        EXPECT_TRUE(ColourNear(PixelAt(frame, scene.Project({0, 0, 0}, frame.size())), kRed, 3));
        EXPECT_EQ(view.renderStats().cachedTextures, 1);
        if (launch == 0)
            textureBytes = view.renderStats().cachedTextureBytes;
        EXPECT_NE(view.context(), nullptr);
        EXPECT_EQ(view.renderStats().cachedTextureBytes, textureBytes);

        view.hide();
        view.releaseSurface();
        EXPECT_EQ(view.handle(), nullptr) << "the hidden view keeps its window";
        EXPECT_EQ(view.context(), nullptr) << "the hidden view keeps its context";
        EXPECT_FALSE(view.holdsGraphics());
        EXPECT_EQ(view.renderStats().cachedTextures, 0);
        EXPECT_EQ(view.renderStats().cachedTextureBytes, 0u);
    }
    EXPECT_FALSE(warnings.all().contains("not been destroyed")) << warnings.all().toStdString();
}

TEST(EffectView, AViewGivenBackIsDrawnAtOnceWhenShownAgain)
{
    // Shown, closed and shown again, as an effect is launched twice: everything
    // of OpenGL is made again as the view is shown, before its window is
    // mapped, so the screen shows its background as soon as the window is up
    // (never black) and the scene with the frames that follow.
    TestScene scene(0xFF3080C0);
    scene.AddPlane(nullptr, {0, 0, 0}, 4, 4, SolidImage(64, 64, kRed));
    EffectView view;
    view.setViewport(&scene.viewport);
    // Away from the other tests' windows: what is read back is the screen.
    view.setGeometry(1300, 700, 200, 150);
    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(launch);
        const auto uploadsBefore = view.renderStats().textureUploads;
        view.show();
        EXPECT_TRUE(view.holdsGraphics()) << "readied before the window is mapped";
        for (int i = 0; i < 100 && !view.isExposed(); ++i)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ASSERT_TRUE(view.isExposed());
        auto onScreen = [&] { return view.screen()->grabWindow(view.winId()).toImage(); };
        const QImage first = onScreen();
        ASSERT_FALSE(first.isNull());
        EXPECT_TRUE(ColourNear(first.pixel(2, 2), 0xFF3080C0, 3)) << std::hex << first.pixel(2, 2);
        QImage later = first;
        const QPointF centre = scene.Project({0, 0, 0}, first.size());
        for (int i = 0; i < 100 && !ColourNear(PixelAt(later, centre), kRed, 3); ++i) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            later = onScreen();
        }
        EXPECT_TRUE(ColourNear(PixelAt(later, centre), kRed, 3));
        EXPECT_GT(view.renderStats().textureUploads, uploadsBefore);

        view.hide();
        view.releaseSurface();
        EXPECT_FALSE(view.holdsGraphics());
        for (int i = 0; i < 100 && view.isExposed(); ++i)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

TEST(EffectView, ClosedAndShownAgainDrawsAgain)
{
    TestScene scene(0xFF000080);
    scene.AddPlane(nullptr, {0, 0, 0}, 4, 4, SolidImage(16, 16, kRed));
    EffectView view;
    view.setViewport(&scene.viewport);
    view.resize(200, 150);
    view.show();
    ASSERT_FALSE(view.grabFramebuffer().isNull());
    EXPECT_EQ(view.renderStats().cachedTextures, 1);

    // Closing destroys the platform window (and hides the view, which gives
    // its textures back) but not the context.
    view.close();
    EXPECT_TRUE(view.grabFramebuffer().isNull());
    view.show();
    const QImage frame = view.grabFramebuffer();
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(ColourNear(PixelAt(frame, scene.Project({0, 0, 0}, frame.size())), kRed, 3));
    EXPECT_EQ(view.renderStats().cachedTextures, 1);
}

} // namespace
