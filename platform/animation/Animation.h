#pragma once
// Property animations on the program clock.
//
// An animation is a child of the object it animates; PropertyName names one of
// that object's numeric properties ("Position.X", "RotationAngle.Y", "Opacity",
// ...). The name is bound once, to a typed accessor, when it is set and again
// when the animation starts; a name that names no property of the parent leaves
// the animation unable to start. Behaviour:
//  - Enabled true starts, false stops; setting the value it has does nothing.
//    Enabled stays true after the animation ends by itself.
//  - Start() runs it again from the beginning whatever its state; Enabled := true.
//  - Starting does nothing when the parent is invisible or the name is unbound.
//  - Duration below 0.001 s completes at once (stop value, OnProcess, OnFinish).
//  - Otherwise it waits Delay, then its first frame sets the start value (taken
//    from the property first with StartFromCurrent) and calls OnProcess; with no
//    delay the start itself does that first frame.
//  - Each frame: start + (stop - start) * curve(t / Duration), then OnProcess.
//  - At the end: stop value, OnProcess, not running, then OnFinish. Loop starts
//    over (AutoReverse: back and forth); AutoReverse alone plays forward, then back.
//  - Stop() while running: stop value, OnProcess, OnFinish. A running animation
//    whose parent became invisible is stopped so at its next frame.
// Callbacks may destroy the animation or its parent; nothing touches it after.
#include "platform/animation/PropertyBinding.h"
#include "platform/base/Types.h"
#include "platform/clock/ProgramClock.h"
#include "platform/scene/Object.h"

#include <QEasingCurve>
#include <QString>

#include <functional>

namespace orb {

enum class TInterpolationType {
    Linear,
    Quadratic,
    Cubic,
    Quartic,
    Quintic,
    Sinusoidal,
    Exponential,
    Circular,
    Elastic,
    Back,
    Bounce
};
enum class TAnimationType { In, Out, InOut };

const char *InterpolationName(TInterpolationType t);
const char *AnimationTypeName(TAnimationType t);
// The curve value at normalised time t in [0, 1].
double Interpolate(TInterpolationType kind, TAnimationType type, double t);

using TNotifyEvent = std::function<void(TComponent *sender)>;

class TAnimation : public TFmxObject, public FrameClient {
public:
    explicit TAnimation(TComponent *owner = nullptr);
    ~TAnimation() override;

    float Duration = 0.2f;
    float Delay = 0;
    bool Loop = false;
    bool AutoReverse = false;
    bool Pause = false;
    TInterpolationType Interpolation = TInterpolationType::Linear;
    TAnimationType AnimationType = TAnimationType::In;
    TNotifyEvent OnProcess;
    TNotifyEvent OnFinish;

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on);
    bool Running() const { return m_running; }
    // Seconds into the current leg (0 while waiting out the delay).
    double CurrentTime() const { return m_time; }

    void Start();
    void Stop();

    const QString &PropertyName() const { return m_propertyName; }
    void SetPropertyName(const QString &name);
    // Whether the name resolves on the current parent.
    bool IsBound() const;

    void Frame(double dt) override;
    // Due at its end (OnFinish), or at once when its parent is gone from
    // view (it stops); a loop or a paused animation is never due.
    std::optional<double> secondsUntilDue() const override;

protected:
    void CopyAnimationTo(TAnimation *other) const;
    // Binds m_propertyName against the current parent; false when it names nothing.
    virtual bool Bind() = 0;
    // Start value from the property (StartFromCurrent).
    virtual void TakeStartFromCurrentIfAsked() = 0;
    // Sets the property for the normalised progress (already curved) p in [0, 1].
    virtual void Apply(double p) = 0;
    // Sets the property to the stop value.
    virtual void ApplyStop() = 0;

    QString m_propertyName;

private:
    bool ParentVisible() const;
    void FirstFrame();
    void ProcessAt(double t);
    // Calls a handler; false if this animation was destroyed by it.
    bool Notify(const TNotifyEvent &handler);
    void SetRunning(bool on);
    void Finish();

    bool m_enabled = false;
    bool m_running = false;
    bool m_inDelay = false;
    bool m_inverse = false;
    double m_time = 0;
    double m_delayLeft = 0;
};

// Channel-wise blend of two ARGB colours (t may leave [0, 1]; channels clamp).
TAlphaColor InterpolateColor(TAlphaColor from, TAlphaColor to, double t);

// How a value type is found on an object and blended.
template <class V>
struct AnimatedValue;

template <>
struct AnimatedValue<float> {
    static FloatAccessor Find(TFmxObject *o, const QString &name) { return FindFloatProperty(o, name); }
    static float Blend(float from, float to, double p) { return float(from + (double(to) - from) * p); }
};

template <>
struct AnimatedValue<TAlphaColor> {
    static ColorAccessor Find(TFmxObject *o, const QString &name) { return FindColorProperty(o, name); }
    static TAlphaColor Blend(TAlphaColor from, TAlphaColor to, double p) { return InterpolateColor(from, to, p); }
};

// An animation of one value type from StartValue to StopValue. Self is the
// concrete class, so that a clone is of the same kind.
template <class V, class Self>
class TValueAnimation : public TAnimation {
public:
    using TAnimation::TAnimation;
    V StartValue{};
    V StopValue{};
    bool StartFromCurrent = false;

protected:
    using Traits = AnimatedValue<V>;

    TFmxObject *CloneSelf(TComponent *owner) const override
    {
        auto *c = new Self(owner);
        CopyAnimationTo(c);
        c->StartValue = StartValue;
        c->StopValue = StopValue;
        c->StartFromCurrent = StartFromCurrent;
        return c;
    }
    bool Bind() override
    {
        m_access = Traits::Find(Parent(), m_propertyName);
        return m_access.set != nullptr;
    }
    void TakeStartFromCurrentIfAsked() override
    {
        if (StartFromCurrent && m_access.get)
            StartValue = m_access.get(Parent());
    }
    void Apply(double p) override { m_access.set(Parent(), Traits::Blend(StartValue, StopValue, p)); }
    void ApplyStop() override { m_access.set(Parent(), StopValue); }

private:
    decltype(Traits::Find(nullptr, QString())) m_access;
};

class TFloatAnimation : public TValueAnimation<float, TFloatAnimation> {
public:
    explicit TFloatAnimation(TComponent *owner = nullptr) : TValueAnimation(owner) {}
    const char *KindName() const override { return "FloatAnimation"; }
};

class TColorAnimation : public TValueAnimation<TAlphaColor, TColorAnimation> {
public:
    explicit TColorAnimation(TComponent *owner = nullptr) : TValueAnimation(owner)
    {
        StartValue = StopValue = TAlphaColors::White;
    }
    const char *KindName() const override { return "ColorAnimation"; }
};

} // namespace orb
