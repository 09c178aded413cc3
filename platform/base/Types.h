#pragma once
// Small value types shared by every layer: points, colours.
#include <cstdint>

namespace orb {

struct TPointF {
    float X = 0;
    float Y = 0;
    friend bool operator==(const TPointF &, const TPointF &) = default;
};

struct TPoint3D {
    float X = 0;
    float Y = 0;
    float Z = 0;
    friend bool operator==(const TPoint3D &, const TPoint3D &) = default;
};

// 32-bit ARGB colour, written AARRGGBB (FF4169E1 is opaque royal blue).
using TAlphaColor = std::uint32_t;

namespace TAlphaColors {
constexpr TAlphaColor White = 0xFFFFFFFF;
constexpr TAlphaColor Black = 0xFF000000;
constexpr TAlphaColor Royalblue = 0xFF4169E1;
constexpr TAlphaColor Turquoise = 0xFF40E0D0;
} // namespace TAlphaColors

} // namespace orb
