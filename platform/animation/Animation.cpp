/*
 * Moves a property from its start to its stop value along an easing curve, one program clock frame
 * at a time. Start binds the property and registers with the clock; Frame then counts down the
 * delay, advances m_time and passes it through ProcessAt to the typed Apply of the subclass. A run
 * ends in Finish when its time is up, or in Stop when it is cut short. Handlers are called through
 * Notify, whose result says whether the object still exists, so code after a call must check it or
 * touch no member.
 */
#include "platform/animation/Animation.h"

#include "platform/animation/PropertyBinding.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orb {

// ---- curves -------------------------------------------------------------------

namespace {

constexpr double kInstant = 0.001; // durations below this complete at once
constexpr double kEps = 1e-9;

// Durations and delays are 32-bit floats: 0.2f is 0.2000000030, a hair above
// the 12 frames it means. Times within a float's precision of their end count
// as reached, so a whole number of frames ends on that frame.
double slack(float seconds)
{
    // For 0.2f the tolerance is 0.0000002 s, well above the float's error of 0.000000003; kEps is
    // the floor for tiny or zero times.
    return std::max(kEps, std::abs(double(seconds)) * 1e-6);
}

QEasingCurve::Type curveType(TInterpolationType kind, TAnimationType type)
{
    using E = QEasingCurve;
    // Rows and columns follow the order of TInterpolationType and TAnimationType; reordering
    // either enum without this table would silently pick other curves.
    static const std::array<std::array<E::Type, 3>, 11> table = {{
        {E::Linear, E::Linear, E::Linear},
        {E::InQuad, E::OutQuad, E::InOutQuad},
        {E::InCubic, E::OutCubic, E::InOutCubic},
        {E::InQuart, E::OutQuart, E::InOutQuart},
        {E::InQuint, E::OutQuint, E::InOutQuint},
        {E::InSine, E::OutSine, E::InOutSine},
        {E::InExpo, E::OutExpo, E::InOutExpo},
        {E::InCirc, E::OutCirc, E::InOutCirc},
        {E::InElastic, E::OutElastic, E::InOutElastic},
        {E::InBack, E::OutBack, E::InOutBack},
        {E::InBounce, E::OutBounce, E::InOutBounce},
    }};
    return table[std::size_t(kind)][std::size_t(type)];
}

// Curves are built once; valueForProgress is then a plain function call.
const QEasingCurve &curve(TInterpolationType kind, TAnimationType type)
{
    static const auto curves = [] {
        std::array<std::array<QEasingCurve, 3>, 11> c;
        for (int k = 0; k < 11; ++k)
            for (int t = 0; t < 3; ++t)
                c[std::size_t(k)][std::size_t(t)] = QEasingCurve(curveType(TInterpolationType(k), TAnimationType(t)));
        return c;
    }();
    return curves[std::size_t(kind)][std::size_t(type)];
}

} // namespace

const char *InterpolationName(TInterpolationType t)
{
    static const char *names[] = {"Linear",      "Quadratic", "Cubic",   "Quartic", "Quintic", "Sinusoidal",
                                  "Exponential", "Circular",  "Elastic", "Back",    "Bounce"};
    return names[int(t)];
}

const char *AnimationTypeName(TAnimationType t)
{
    static const char *names[] = {"In", "Out", "InOut"};
    return names[int(t)];
}

double Interpolate(TInterpolationType kind, TAnimationType type, double t)
{
    // Just the input is clamped. Back and Elastic curves leave [0, 1] on their way, so Apply may
    // receive progress beyond either end.
    t = std::clamp(t, 0.0, 1.0);
    return curve(kind, type).valueForProgress(t);
}

TAlphaColor InterpolateColor(TAlphaColor from, TAlphaColor to, double t)
{
    TAlphaColor out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double a = double((from >> shift) & 0xFF);
        const double b = double((to >> shift) & 0xFF);
        // From 0 to 255 at t = 0.5 gives 127.5, rounded to 128. The clamp keeps an overshooting
        // curve from spilling into the neighbouring channel.
        const double v = std::clamp(std::round(a + (b - a) * t), 0.0, 255.0);
        out |= TAlphaColor(v) << shift;
    }
    return out;
}

// ---- the common animation -------------------------------------------------------

TAnimation::TAnimation(TComponent *owner) : TFmxObject(owner) {}

TAnimation::~TAnimation()
{
    programClock().removeFrameClient(this);
}

// Handlers and the running state are not copied. A copy that takes over a true m_enabled ignores
// SetEnabled(true) and needs Start.
void TAnimation::CopyAnimationTo(TAnimation *other) const
{
    CopyTagsTo(other);
    other->Duration = Duration;
    other->Delay = Delay;
    other->Loop = Loop;
    other->AutoReverse = AutoReverse;
    other->Pause = Pause;
    other->Interpolation = Interpolation;
    other->AnimationType = AnimationType;
    other->m_enabled = m_enabled; // copied as a value: the copy does not start
    other->m_propertyName = m_propertyName;
}

void TAnimation::SetPropertyName(const QString &name)
{
    m_propertyName = name;
    Bind();
}

bool TAnimation::IsBound() const
{
    // Looks the name up afresh, so the answer fits the present parent; this also refreshes the
    // accessor, hence the cast.
    return const_cast<TAnimation *>(this)->Bind();
}

bool TAnimation::ParentVisible() const
{
    TFmxObject *p = Parent();
    return p && p->IsVisibleForAnimation();
}

void TAnimation::SetRunning(bool on)
{
    if (on == m_running)
        return;
    m_running = on;
    if (on)
        programClock().addFrameClient(this);
    else
        programClock().removeFrameClient(this);
}

bool TAnimation::Notify(const TNotifyEvent &handler)
{
    if (!handler)
        return true;
    ObjectGuard alive(this);
    TNotifyEvent call = handler; // the handler may replace itself or destroy us
    call(this);
    return alive.alive();
}

void TAnimation::SetEnabled(bool on)
{
    if (on == m_enabled)
        return;
    if (on)
        Start();
    else {
        // Cleared before Stop, so that an OnFinish handler which enables the animation again has
        // the last word.
        m_enabled = false;
        Stop();
    }
}

void TAnimation::Start()
{
    // Stays true even if the start fails below; once the parent is visible, a further
    // SetEnabled(true) does nothing and Start is needed.
    m_enabled = true;
    if (!ParentVisible() || !Bind())
        return;
    if (Duration < kInstant) {
        SetRunning(false);
        ApplyStop();
        if (!Notify(OnProcess))
            return;
        Notify(OnFinish);
        return;
    }
    m_time = 0;
    m_inverse = false;
    m_delayLeft = Delay;
    // Must precede FirstFrame: its OnProcess may call Stop, which acts on a running animation
    // alone.
    SetRunning(true);
    m_inDelay = Delay > 0;
    if (!m_inDelay)
        FirstFrame();
}

void TAnimation::FirstFrame()
{
    m_inDelay = false;
    m_time = 0;
    // Read before ProcessAt(0) writes the same property. After a delay this is the value at the
    // delay's end, not at Start.
    TakeStartFromCurrentIfAsked();
    ProcessAt(0);
}

void TAnimation::ProcessAt(double t)
{
    double n = Duration > 0 ? t / Duration : 1.0;
    // The way back runs the same curve backwards: 1 s into a 4 s reverse leg, n is 0.75.
    if (m_inverse)
        n = 1.0 - n;
    Apply(Interpolate(Interpolation, AnimationType, n));
    Notify(OnProcess);
}

void TAnimation::Stop()
{
    if (!m_running)
        return;
    // Comes before the handlers, so a Stop called from one of them returns at once instead of
    // recursing.
    SetRunning(false);
    m_inDelay = false;
    ApplyStop();
    if (!Notify(OnProcess))
        return;
    Notify(OnFinish);
}

void TAnimation::Finish()
{
    // Forward legs end on the stop value; a reverse leg ends where it began.
    if (m_inverse)
        Apply(Interpolate(Interpolation, AnimationType, 0.0));
    else
        ApplyStop();
    if (!Notify(OnProcess) || !m_running)
        return; // destroyed, or stopped from inside OnProcess (which finished it)
    SetRunning(false);
    Notify(OnFinish);
}

std::optional<double> TAnimation::secondsUntilDue() const
{
    if (!m_running || Pause || Loop)
        return std::nullopt;
    if (!ParentVisible())
        return 0.0;
    // The legs still to play: this one, and the way back of an AutoReverse.
    double left = std::max(0.0, Duration - m_time) + (AutoReverse && !m_inverse ? Duration : 0.0);
    // With 0.5 s of delay left, a 4 s AutoReverse is due in 8.5 s; 1 s into its forward leg it
    // would be 3 + 4 = 7 s.
    if (m_inDelay)
        left = std::max(0.0, m_delayLeft) + Duration * (AutoReverse ? 2 : 1);
    return left;
}

void TAnimation::Frame(double dt)
{
    if (!m_running || Pause)
        return;
    if (!ParentVisible()) {
        Stop();
        return;
    }
    if (m_inDelay) {
        m_delayLeft -= dt;
        if (m_delayLeft > slack(Delay))
            return;
        // Time beyond the delay is dropped: the first frame shows t = 0.
        FirstFrame();
        return;
    }
    m_time += dt;
    if (m_time < Duration - slack(Duration)) {
        ProcessAt(m_time);
        return;
    }
    if (Loop) {
        // The overshoot carries over: 1.01 s of a 1 s leg starts the next at 0.01 s. One frame
        // ends at most one leg, so after a very long dt the rest is worked off in later frames.
        m_time = std::max(0.0, m_time - Duration);
        if (AutoReverse)
            m_inverse = !m_inverse;
        ProcessAt(m_time);
    } else if (AutoReverse && !m_inverse) {
        m_time = std::max(0.0, m_time - Duration);
        m_inverse = true;
        ProcessAt(m_time);
    } else {
        Finish();
    }
}

} // namespace orb
