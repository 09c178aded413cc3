#pragma once
// Keeps the session from blanking or locking the screen while something
// worth watching is shown. inhibit() and release() may be called any number
// of times: at most one request stands at a time.
namespace orb {

class IdleInhibitor {
public:
    virtual ~IdleInhibitor() = default;
    virtual void inhibit() = 0;
    virtual void release() = 0;
};

} // namespace orb
