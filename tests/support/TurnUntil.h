#pragma once
// Turns the Qt event loop in short steps until `done`, within a generous guard
// that turns a hang into a failure (it never decides a result by itself).
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace orb::test {

inline bool turnUntil(const std::function<bool()> &done, int guardMs = 60000)
{
    QDeadlineTimer guard(guardMs);
    while (!done()) {
        if (guard.hasExpired())
            return false;
        QEventLoop turn;
        QTimer::singleShot(5, &turn, &QEventLoop::quit);
        turn.exec();
    }
    return true;
}

} // namespace orb::test
