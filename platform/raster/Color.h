#pragma once
// TAlphaColor <-> QColor. Both sides are non-premultiplied AARRGGBB.
#include "platform/base/Types.h"

#include <QColor>

namespace orb {

inline QColor ToQColor(TAlphaColor color)
{
    return QColor::fromRgba(static_cast<QRgb>(color));
}

inline TAlphaColor FromQColor(const QColor &color)
{
    return static_cast<TAlphaColor>(color.rgba());
}

} // namespace orb
