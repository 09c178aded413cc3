/*
 * The handler and the object share a non-blocking pipe and a pending flag, both global because a
 * signal handler is handed no object. onQuitSignal() writes the signal number to the pipe, and the
 * notifier has the event loop run readPipe(), which passes it to the callback. The pipe must exist
 * before the handlers are installed and outlast them.
 */
#include "platform/desktop/QuitSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace orb {

namespace {

constexpr int Caught[3] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};
std::atomic<bool> g_pending{false};

extern "C" void onQuitSignal(int sig)
{
    // One flag covers all three signals: SIGINT followed by SIGTERM counts as asked twice.
    if (g_pending.exchange(true)) {
        // Asked twice: the orderly end has not come; end now.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        // sig is blocked while its own handler runs, so the raised one takes effect on return.
        return;
    }
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void EndBySignal(int signal)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    // If still blocked, the signal would stay pending and raise() would return with the process
    // alive.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
}

QuitSignals::QuitSignals(std::function<void(int)> onSignal, QObject *parent)
    : QObject(parent), m_onSignal(std::move(onSignal))
{
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("QuitSignals: one at a time, and a pipe is needed");
        return;
    }
    g_pending = false;
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readPipe(); });
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(Caught[i], &action, &m_previous[i]);
    m_active = true;
}

QuitSignals::~QuitSignals()
{
    if (!m_active)
        return;
    // Handlers go back first, so no late signal writes to a closed descriptor.
    for (int i = 0; i < 3; ++i)
        ::sigaction(Caught[i], &m_previous[i], nullptr);
    m_notifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void QuitSignals::readPipe()
{
    unsigned char byte = 0;
    // An empty pipe gives -1 and ends the loop.
    while (::read(g_pipe[0], &byte, 1) == 1) {
        if (m_onSignal)
            m_onSignal(byte);
    }
}

} // namespace orb
