#pragma once
// Logo text points: the logo text drawn into the top 200 x 120 pixels of a
// drawing surface, the positions of the pixels that came out exactly opaque
// black collected column by column, then shuffled, so that photos fill the
// letters in random order. A point (x, y) is a column 0..199 and a row 0..119.
//
// The drawing, the scan and the shuffle are separate steps, so the scan and the
// shuffle can be checked on hand-made bitmaps and scripted draws.
#include "platform/base/Types.h"
#include "platform/raster/Bitmap.h"

#include <QString>

#include <functional>
#include <vector>

namespace orb {

constexpr int LogoTextWidth = 200;
constexpr int LogoTextHeight = 120;

// Fills the text area opaque white and draws `text` in it in opaque black:
// "Calibri" bold, 22 px em height, word wrap, right-to-left flag, centred both
// ways. Pixels below the area are left as they are.
void DrawLogoText(TBitmap &bitmap, const QString &text);

// The pixels of the text area whose ARGB value is exactly FF000000, as points
// (column, row): column by column, top to bottom within a column. Grey and
// partly transparent pixels do not count; nothing outside the area is read.
std::vector<TPointF> OpaqueBlackPoints(const TBitmap &bitmap);

// Position i (ascending) is swapped with random(n - 1), the photo list's
// scheme: the partner is never the last position. random(m) gives 0..m-1, and
// 0 for m = 0.
void ShuffleLogoPoints(std::vector<TPointF> &points, const std::function<int(int)> &random);

// The whole build on `bitmap` with the program-wide generator.
std::vector<TPointF> BuildLogoTextPoints(TBitmap &bitmap, const QString &text);

} // namespace orb
