#pragma once
// One run of the photo show: the control window with its photo list, the photo
// sources the effect windows take their photos from, the effect windows with
// their full-screen hosts, the driver that moves the program clock on with
// wall time, and the end of it all, in an order that lets nothing wait.
//
// A run is made, set up (idle inhibition, signals, a time limit), started,
// left to the event loop, and shut down once the loop has ended. quit() ends
// the loop (closing the control window, a signal or the time limit call it).
#include "app/EffectHost.h"
#include "app/Unit1.h"
#include "effects/framework/PhotoSource.h"
#include "effects/framework/PrefetchPhotoSource.h"
#include "platform/clock/ClockDriver.h"

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace orb {

class EffectWindowSet;
class QuitSignals;

class ShowSession : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Photos are decoded on the UI thread (SyncPhotoSource) instead of
        // ahead of the windows on workers.
        bool syncDecode = false;
        // The views draw at full quality whatever their frame times.
        bool fullQuality = false;
        // Gets each effect window's frame line when it hides (and at the end
        // for a window still shown); none when null.
        std::function<void(const QString &line)> frameStats;
        // Where the control window's errors go; its message box when null.
        TForm1::ErrorReport errorReport;
        // The control window's "All photo types" starts checked: Load takes
        // every photo type, not only ".jpg".
        bool allPhotoTypes = false;
        // The program clock moves on only when advanced by hand (tests); else
        // the driver moves it on with wall time from start().
        bool clockByHand = false;
        // How long shutDown() waits for the photo workers to stop before it
        // takes one as stuck (tests that must not depend on the machine's
        // speed wait longer).
        int workersStopMs = 300;
    };

    // How often a hold of a hidden window looks whether its wait is over (ms).
    static constexpr int HiddenPollMs = 50;

    explicit ShowSession(Options options);
    ~ShowSession() override;
    ShowSession(const ShowSession &) = delete;
    ShowSession &operator=(const ShowSession &) = delete;

    TForm1 &control() { return m_control; }
    // The source the effect windows take their photos from.
    PhotoSource &photos();
    // The hosts of the effect windows, in registry order (none once shut down).
    const std::vector<std::unique_ptr<EffectHost>> &hosts() const;
    EffectHost *hostOf(int form) const;

    // Set-up, before start().
    // Keeps the desktop session from blanking while an effect window is shown.
    void inhibitIdle(const QDBusConnection &bus);
    // SIGTERM, SIGINT and SIGHUP end the run as quit() does; endSignal() then
    // tells which, so that the program can end by it after its clean-up.
    void quitOnSignals();
    int endSignal() const { return m_endSignal; } // 0: not ended by a signal
    // Ends the run after this much wall time (whatever the program clock does).
    void quitAfter(double seconds);
    // Called first thing in shutDown(), after the clock has stopped (the
    // screensaver's cycle stops there).
    void setOnStop(std::function<void()> stop) { m_onStop = std::move(stop); }

    // The program clock starts moving (unless by hand) and the control window
    // is shown when asked. No effect window is readied ahead: each makes its
    // window and graphics as it is shown and gives them back as it closes.
    // Last, the command line's folder and effect (0: none) start as
    // TForm1::StartFromCommandLine does.
    void start(const QString &folder, int effectForm, bool showControl);

    // Ends the run: no decode is started any more and the running ones stop,
    // a folder scan stops, then every event loop ends, the nested ones of a
    // hold included, so a window waiting for a photo or pausing lets go at
    // once. Emits quitRequested().
    void quit();
    // Asks the shown effect windows for a frame (the clock driver does it
    // after each step).
    void repaintShown();
    bool anyEffectShown() const;
    const ClockDriver &driver() const { return m_driver; }

    // After the event loop: everything stops and goes, in order (see the
    // definition). False when a decoder is stuck in the kernel (a hung network
    // mount): it cannot be stopped, and the program should end at once
    // without it (the session must then not be destroyed).
    bool shutDown();

signals:
    void quitRequested();

private:
    Options m_options;
    // Declared in the order they are made; they go in reverse. By the time
    // they go, shutDown() has stopped everything that runs.
    TForm1 m_control;
    PrefetchPhotoSource m_prefetch; // photos decoded on workers ahead of the windows' cursors
    SyncPhotoSource m_sync;
    std::unique_ptr<QuitSignals> m_quitSignals;
    std::unique_ptr<EffectWindowSet> m_effects;
    ClockDriver m_driver;
    QTimer m_quitTimer;
    std::function<void()> m_onStop;
    int m_endSignal = 0;
};

} // namespace orb
