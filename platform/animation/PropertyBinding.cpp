/*
 * Resolves a property name to a getter and setter for one kind of scene object. The two Find
 * functions check the object's type with dynamic_cast and then hand out plain functions that cast
 * without a check. An accessor must therefore be used just with objects of the kind it was found
 * for; an animation keeps to this by binding again when it starts.
 */
#include "platform/animation/PropertyBinding.h"

#include "platform/scene/Control3D.h"

#include <array>

namespace orb {

namespace {

// Unchecked: it relies on FindFloatProperty having proved the object to be a TControl3D before
// giving out an accessor that calls this.
TControl3D *c3(TFmxObject *o)
{
    return static_cast<TControl3D *>(o);
}

struct NamedFloat {
    const char *name;
    // Filled from lambdas without captures, which convert to plain function pointers; the object
    // is passed in at each call, so entries are shared by all controls.
    FloatAccessor access;
};

// Every entry works on any TControl3D.
const std::array<NamedFloat, 13> kControlProperties = {{
    {"Position.X",
     {[](TFmxObject *o) { return c3(o)->Position.X; }, [](TFmxObject *o, float v) { c3(o)->Position.X = v; }}},
    {"Position.Y",
     {[](TFmxObject *o) { return c3(o)->Position.Y; }, [](TFmxObject *o, float v) { c3(o)->Position.Y = v; }}},
    {"Position.Z",
     {[](TFmxObject *o) { return c3(o)->Position.Z; }, [](TFmxObject *o, float v) { c3(o)->Position.Z = v; }}},
    {"RotationAngle.X",
     {[](TFmxObject *o) { return c3(o)->RotationAngle.X(); },
      [](TFmxObject *o, float v) { c3(o)->RotationAngle.setX(v); }}},
    {"RotationAngle.Y",
     {[](TFmxObject *o) { return c3(o)->RotationAngle.Y(); },
      [](TFmxObject *o, float v) { c3(o)->RotationAngle.setY(v); }}},
    {"RotationAngle.Z",
     {[](TFmxObject *o) { return c3(o)->RotationAngle.Z(); },
      [](TFmxObject *o, float v) { c3(o)->RotationAngle.setZ(v); }}},
    {"Scale.X", {[](TFmxObject *o) { return c3(o)->Scale.X; }, [](TFmxObject *o, float v) { c3(o)->Scale.X = v; }}},
    {"Scale.Y", {[](TFmxObject *o) { return c3(o)->Scale.Y; }, [](TFmxObject *o, float v) { c3(o)->Scale.Y = v; }}},
    {"Scale.Z", {[](TFmxObject *o) { return c3(o)->Scale.Z; }, [](TFmxObject *o, float v) { c3(o)->Scale.Z = v; }}},
    {"Opacity", {[](TFmxObject *o) { return c3(o)->Opacity; }, [](TFmxObject *o, float v) { c3(o)->Opacity = v; }}},
    {"Width", {[](TFmxObject *o) { return c3(o)->Width; }, [](TFmxObject *o, float v) { c3(o)->Width = v; }}},
    {"Height", {[](TFmxObject *o) { return c3(o)->Height; }, [](TFmxObject *o, float v) { c3(o)->Height = v; }}},
    {"Depth", {[](TFmxObject *o) { return c3(o)->Depth; }, [](TFmxObject *o, float v) { c3(o)->Depth = v; }}},
}};

} // namespace

FloatAccessor FindFloatProperty(TFmxObject *object, const QString &name)
{
    if (!object || name.isEmpty())
        return {};
    if (dynamic_cast<TControl3D *>(object)) {
        // The match is exact and case-sensitive: "position.x" finds nothing. A linear search will
        // do, as it runs when binding and not per frame.
        for (const NamedFloat &p : kControlProperties)
            if (name == QLatin1String(p.name))
                return p.access;
    }
    // Tested apart from the table, so a camera that is also a TControl3D gets the table's names as
    // well as this one.
    if (dynamic_cast<TCamera *>(object) && name == QLatin1String("AngleOfView"))
        return {[](TFmxObject *o) { return static_cast<TCamera *>(o)->AngleOfView; },
                [](TFmxObject *o, float v) { static_cast<TCamera *>(o)->AngleOfView = v; }};
    // Both pointers are null here; TValueAnimation::Bind reads a null set as unbound, and the
    // animation does not start.
    return {};
}

ColorAccessor FindColorProperty(TFmxObject *object, const QString &name)
{
    // A null object or another name ends here, before the type is looked at.
    if (!object || name != QLatin1String("Color"))
        return {};
    if (dynamic_cast<TViewport3D *>(object))
        return {[](TFmxObject *o) { return static_cast<TViewport3D *>(o)->Color; },
                [](TFmxObject *o, TAlphaColor v) { static_cast<TViewport3D *>(o)->Color = v; }};
    if (dynamic_cast<TLight *>(object))
        return {[](TFmxObject *o) { return static_cast<TLight *>(o)->Color; },
                [](TFmxObject *o, TAlphaColor v) { static_cast<TLight *>(o)->Color = v; }};
    return {};
}

} // namespace orb
