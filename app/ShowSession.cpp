#include "app/ShowSession.h"

#include "app/EffectWindowSet.h"
#include "platform/clock/ProgramClock.h"
#include "platform/desktop/QuitSignals.h"
#include "platform/desktop/SessionIdleInhibitor.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>

namespace orb {

ShowSession::ShowSession(Options options) : m_options(std::move(options)), m_driver(programClock())
{
    Form1 = &m_control;
    // A new list: photos that failed before may be tried again.
    connect(&m_control, &TForm1::photoListLoaded, this, [this] {
        m_prefetch.ListChanged();
        m_sync.ListChanged();
    });
    connect(&m_control, &TForm1::closed, this, &ShowSession::quit);
    if (m_options.errorReport)
        m_control.SetErrorReport(m_options.errorReport);
    m_control.cbAllTypes->setChecked(m_options.allPhotoTypes);
    // The status line under the photo list counts the photos the show skipped.
    m_control.SetSkippedPhotos(m_options.syncDecode ? &m_sync.failed() : &m_prefetch.failed());

    // A window for each registered effect, hidden, in registry order.
    m_effects = std::make_unique<EffectWindowSet>(m_control, &photos());
    for (const std::unique_ptr<EffectHost> &host : hosts()) {
        host->view()->setAdaptiveQuality(!m_options.fullQuality);
        if (m_options.frameStats)
            host->setFrameStatsReport(m_options.frameStats);
    }
    m_driver.setRepaint([this] { repaintShown(); });
    // With no effect window on screen the driver sleeps until a hidden
    // window's handler is due; a launch wakes it at once.
    m_driver.setShowing([this] { return anyEffectShown(); });
    for (const std::unique_ptr<EffectHost> &host : hosts()) {
        host->addShownChanged([this](bool shown) {
            m_driver.showingChanged();
            if (!shown)
                m_control.RefreshFoundLine();
        });
    }
}

bool ShowSession::anyEffectShown() const
{
    return std::any_of(hosts().begin(), hosts().end(),
                       [](const std::unique_ptr<EffectHost> &host) { return host->view()->isVisible(); });
}

ShowSession::~ShowSession()
{
    // A run that was never shut down (a test that ends early) goes the same way.
    if (m_effects)
        shutDown();
}

PhotoSource &ShowSession::photos()
{
    return m_options.syncDecode ? static_cast<PhotoSource &>(m_sync) : m_prefetch;
}

const std::vector<std::unique_ptr<EffectHost>> &ShowSession::hosts() const
{
    static const std::vector<std::unique_ptr<EffectHost>> none;
    return m_effects ? m_effects->hosts() : none;
}

EffectHost *ShowSession::hostOf(int form) const
{
    return m_effects ? m_effects->hostOf(form) : nullptr;
}

void ShowSession::inhibitIdle(const QDBusConnection &bus)
{
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    for (const std::unique_ptr<EffectHost> &host : hosts()) {
        auto inhibitor = std::make_unique<SessionIdleInhibitor>(bus, QStringLiteral("Orbelin"),
                                                                QStringLiteral("A photo show is playing"));
        // The request names the shown window (asked when the window shows:
        // its native window exists by then).
        if (x11)
            inhibitor->setX11Window([view = host->view()] { return quint32(view->winId()); });
        host->setIdleInhibitor(std::move(inhibitor));
    }
}

void ShowSession::quitOnSignals()
{
    m_quitSignals = std::make_unique<QuitSignals>([this](int signal) {
        if (m_endSignal == 0)
            m_endSignal = signal;
        quit();
    });
}

void ShowSession::quitAfter(double seconds)
{
    m_quitTimer.setSingleShot(true);
    m_quitTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_quitTimer, &QTimer::timeout, this, &ShowSession::quit, Qt::UniqueConnection);
    m_quitTimer.start(int(std::min(seconds * 1000.0, 2e9)));
}

void ShowSession::start(const QString &folder, int effectForm, bool showControl)
{
    if (!m_options.clockByHand) {
        // A hidden window waiting for its photo looks now and then, not every
        // millisecond: nobody sees it, and the thread stays asleep meanwhile.
        programClock().setWaiter(
            std::make_shared<EventLoopWaiter>([this] { return anyEffectShown() ? 1 : HiddenPollMs; }));
        m_driver.start();
    }
    if (showControl)
        m_control.show();
    m_control.StartFromCommandLine(folder, effectForm);
}

void ShowSession::quit()
{
    m_prefetch.stopDecodingAhead();
    m_control.CancelScan();
    QCoreApplication::quit();
    emit quitRequested();
}

void ShowSession::repaintShown()
{
    for (const std::unique_ptr<EffectHost> &host : hosts())
        host->repaintIfShown(m_driver.lastStepMs());
}

bool ShowSession::shutDown()
{
    // The order matters:
    // 1. The clock stops first, so no effect timer, frame or screensaver turn
    //    runs while the rest goes (a turn would launch a window being closed).
    // 2. The windows still shown report their frames and give their idle
    //    requests back while their hosts are whole: the session may blank
    //    again even if what follows does not finish.
    // 3. The photo workers stop and are waited for (briefly) before any
    //    window goes: they decode for the windows and pack the hidden
    //    windows' pictures. A worker stuck in the kernel (a hung network
    //    mount) cannot be stopped; it is left behind, and the caller ends the
    //    process at once rather than tear down what the worker may still
    //    reach.
    // 4. Only then do the windows and hosts go, and the control window stops
    //    being the program's.
    m_driver.stop();
    if (!m_options.clockByHand)
        programClock().setWaiter(std::make_shared<EventLoopWaiter>());
    if (m_onStop)
        m_onStop();
    for (const std::unique_ptr<EffectHost> &host : hosts()) {
        host->reportFrameStats();
        host->setIdleInhibitor(nullptr);
    }
    if (!m_prefetch.shutDown(m_options.workersStopMs))
        return false;
    m_effects.reset();
    // The photo sources go before the control window.
    m_control.SetSkippedPhotos(nullptr);
    Form1 = nullptr;
    return true;
}

} // namespace orb
