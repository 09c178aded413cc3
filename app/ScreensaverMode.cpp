#include "app/ScreensaverMode.h"

#include "app/ShowSession.h"
#include "effects/Effects.h"
#include "platform/clock/ProgramClock.h"
#include "platform/scene/Keys.h"

#include <QTimer>

namespace orb {

std::unique_ptr<ScreensaverMode> ScreensaverMode::open(const StartOptions &start, const QString &xscreensaverWindow,
                                                       QString *error)
{
    const SaverWindowChoice choice = ChooseSaverWindow(start.saverWindowId, start.saverRoot, xscreensaverWindow);
    QString failed = choice.error;
    std::unique_ptr<ForeignWindow> window;
    if (failed.isEmpty() && !choice.own)
        window = ForeignWindow::open(choice.root ? ForeignWindow::rootWindowId() : choice.id, &failed);
    if (!failed.isEmpty()) {
        if (error)
            *error = failed;
        return nullptr;
    }
    return std::unique_ptr<ScreensaverMode>(new ScreensaverMode(std::move(window), start));
}

ScreensaverMode::ScreensaverMode(std::unique_ptr<ForeignWindow> window, const StartOptions &start)
    : m_window(std::move(window)), m_folder(start.folder), m_effect(start.effect ? start.effect->form : 0),
      m_cycleMinutes(start.cycleMinutes)
{
}

ScreensaverMode::~ScreensaverMode() = default;

void ScreensaverMode::play(ShowSession &session)
{
    if (m_window)
        connect(m_window.get(), &ForeignWindow::gone, &session, [this, &session] {
            // Our windows inside it went with it: they must never draw again,
            // not even to free what they hold while the show shuts down.
            for (const std::unique_ptr<EffectHost> &host : session.hosts())
                if (m_window->holds(host->view()))
                    host->view()->nativeWindowLost();
            session.quit();
        });
    for (const std::unique_ptr<EffectHost> &host : session.hosts()) {
        // A screensaver's show is not paused: Esc ends it, other keys are nobody's.
        host->setPausable(false);
        if (m_window) {
            // The daemon takes the input: it ends the show on any of it.
            host->view()->setFlag(Qt::WindowTransparentForInput);
            host->setPlacement([window = m_window.get()](QWindow *view) { window->place(view); });
            // The daemon may destroy its window, ours inside it with it, at
            // any moment: each frame makes sure it is still there.
            host->view()->setNativeWindowCheck([window = m_window.get()] { return window->exists(); });
        }
        host->addShownChanged([this, &session](bool shown) {
            if (!shown && !m_switching)
                session.quit();
        });
    }

    int first = m_effect;
    if (m_cycleMinutes) {
        m_cycle = std::make_unique<EffectCycle>(
            SaverCycleForms(), *m_cycleMinutes, Random, [this, &session](int from, int to) {
                // From the event loop, not from inside the clock's timer.
                QTimer::singleShot(0, &session, [this, &session, from, to] { switchEffects(session, from, to); });
            });
        if (!first)
            first = m_cycle->first();
        m_cycle->start(first);
        session.setOnStop([this] { m_cycle->stop(); });
    }
    session.start(m_folder, first, false);
}

void ScreensaverMode::switchEffects(ShowSession &session, int from, int to)
{
    m_switching = true;
    TForm1 &control = session.control();
    if (EffectWindow *w = control.EffectWindowOf(from); w && w->Visible())
        w->FormKeyDown(vkEscape); // as Esc closes it
    // While the scan has found no photo yet, `to` waits in place of the first
    // effect.
    control.LaunchWhenLoaded(to);
    m_switching = false;
}

} // namespace orb
