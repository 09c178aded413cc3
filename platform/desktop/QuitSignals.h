#pragma once
// Turns the signals that ask a program to end (SIGTERM: a screensaver daemon
// stopping its module, a session ending; SIGINT: Ctrl-C; SIGHUP: the terminal
// gone) into a call on the thread that made this object, from its event loop,
// so the program ends the way closing its window ends it. The signal handler
// only writes to a pipe (the one thing it may safely do). A second signal
// ends the program at once, as the signal's default would: an orderly end
// that has not come by then is not waited for.
//
// One instance at a time; the previous handlers come back when it goes.
#include <QObject>

#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace orb {

// Ends the process by `signal` with its default action (a termination signal
// ends it so), as a program that caught it is expected to end once it has
// cleaned up: its parent (a screensaver daemon, a shell) then sees how it
// ended. Returns only if the signal does not end the process (its default
// is to go on, or it cannot be raised).
void EndBySignal(int signal);

class QuitSignals : public QObject {
public:
    explicit QuitSignals(std::function<void(int signal)> onSignal, QObject *parent = nullptr);
    ~QuitSignals() override;

    // False when the pipe or the handlers could not be set up (then nothing
    // is caught).
    bool active() const { return m_active; }

private:
    void readPipe();

    std::function<void(int)> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_active = false;
    struct sigaction m_previous[3];
};

} // namespace orb
