#pragma once
// Options of a show session under test: its clock moves only when the test
// moves it, and shutting down waits for the photo workers long enough to turn
// a hang into a failure, whatever the machine's load.
#include "app/ShowSession.h"

namespace orb::test {

inline ShowSession::Options sessionByHand()
{
    ShowSession::Options options;
    options.clockByHand = true;
    options.workersStopMs = 60000;
    return options;
}

} // namespace orb::test
