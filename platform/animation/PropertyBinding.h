#pragma once
// Animatable properties by name. A name is resolved once, against the kind of
// object, to a pair of plain accessor functions; no string is looked at per frame.
#include "platform/base/Types.h"
#include "platform/scene/Object.h"

#include <QString>

namespace orb {

struct FloatAccessor {
    float (*get)(TFmxObject *) = nullptr;
    void (*set)(TFmxObject *, float) = nullptr;
};

struct ColorAccessor {
    TAlphaColor (*get)(TFmxObject *) = nullptr;
    void (*set)(TFmxObject *, TAlphaColor) = nullptr;
};

// Numeric properties of 3D objects: Position.X/Y/Z, RotationAngle.X/Y/Z,
// Scale.X/Y/Z, Opacity, Width, Height, Depth; cameras also AngleOfView.
// An empty result when the object has no such property.
FloatAccessor FindFloatProperty(TFmxObject *object, const QString &name);
// Colour properties: a viewport's or a light's Color.
ColorAccessor FindColorProperty(TFmxObject *object, const QString &name);

} // namespace orb
