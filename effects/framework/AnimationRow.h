#pragma once
// One animation of a window's scene template, written as one complete row:
// what it hangs on and drives, from where to where, how long, its delay, loop
// and reverse, how it eases, its Tag and whether it runs from the start. The
// window (EffectWindow) builds every animation of its template row from its
// row alone; a window's constructor only wires handlers to them.
//
//   {.name = "FloatAnimation1", .tag = FadeTag, .property = "Opacity", .start = 0, .stop = 1, .duration = 10s}
//
// Fields left out keep the animation's own defaults: no property, 0 to 0,
// 0.2 s, no delay, Linear In, not looping, not running.
#include "platform/animation/Animation.h"

#include <QString>

#include <chrono>

namespace orb {

// The object of the scene template an animation is a child of.
enum class AnimationTarget {
    TemplateImage, // the template image (ImageBase), carried by every clone
    Dummy,         // Dummy1, the template leaf or wheel
    Camera,        // Camera1
    Viewport,      // the viewport itself
};

using Seconds = std::chrono::duration<float>;

template <class V>
struct AnimationRowOf {
    AnimationTarget on = AnimationTarget::TemplateImage;
    QString name{};
    int tag = 0;
    QString property{}; // a numeric property of the target: "Position.Z", "Opacity", ...
    V start{}, stop{};
    bool startFromCurrent = false;
    Seconds duration{0.2f};
    Seconds delay{0};
    bool loop = false;
    bool autoReverse = false;
    TInterpolationType interpolation = TInterpolationType::Linear;
    TAnimationType type = TAnimationType::In;
    bool enabled = false; // running from the moment it is built
};

using AnimationRow = AnimationRowOf<float>;
using ColorAnimationRow = AnimationRowOf<TAlphaColor>;

// The background pulse of every window: the viewport's colour from `from` to
// `to` and back in 2 s each way, for ever, running from the start.
inline ColorAnimationRow PulseRow(TAlphaColor from, TAlphaColor to)
{
    using namespace std::chrono_literals;
    return {.on = AnimationTarget::Viewport,
            .name = "ColorAnimation1",
            .property = "Color",
            .start = from,
            .stop = to,
            .duration = 2s,
            .loop = true,
            .autoReverse = true,
            .interpolation = TInterpolationType::Sinusoidal,
            .type = TAnimationType::InOut,
            .enabled = true};
}

// Makes the animation of `row` (A: TFloatAnimation or TColorAnimation), a
// child of `parent` owned by `owner`, complete; enabled last, when the row
// says so.
template <class A, class V>
A *BuildAnimation(const AnimationRowOf<V> &row, TFmxObject *parent, TComponent *owner)
{
    auto *a = new A(owner);
    a->SetParent(parent);
    a->Name = row.name;
    a->Tag = row.tag;
    if (!row.property.isEmpty())
        a->SetPropertyName(row.property);
    a->StartValue = row.start;
    a->StopValue = row.stop;
    a->StartFromCurrent = row.startFromCurrent;
    a->Duration = row.duration.count();
    a->Delay = row.delay.count();
    a->Loop = row.loop;
    a->AutoReverse = row.autoReverse;
    a->Interpolation = row.interpolation;
    a->AnimationType = row.type;
    if (row.enabled)
        a->SetEnabled(true);
    return a;
}

} // namespace orb
