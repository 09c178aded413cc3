#pragma once
// SVG path data ("M 0 0 L 10 0 A 5 5 0 0 1 20 0 Z") to QPainterPath.
//
// Commands: M, L, A, Z and their relative forms m, l, a, z. Numbers are
// separated by whitespace and/or single commas, or by a sign or second dot
// ("10-5", ".5.5"). Extra coordinate pairs after M/m continue as L/l; extra
// argument sets repeat L and A. An arc flag is set only when its number is
// exactly 1. The result uses the non-zero fill rule.
#include <QPainterPath>
#include <QPointF>
#include <QString>

namespace orb {

struct TSvgPathResult {
    bool ok = false;
    QPainterPath path;       // what was parsed; empty on error
    QString error;           // why parsing stopped, empty when ok
    qsizetype position = -1; // character index of the error

    explicit operator bool() const { return ok; }
};

// Empty or blank data is a valid, empty path. Never throws.
TSvgPathResult ParseSvgPath(const QString &data);

// Appends an elliptical arc from path.currentPosition() to `to` as cubic
// Béziers. Zero radius draws a straight line; radii too small to reach `to`
// are scaled up; `to` equal to the current point adds nothing.
void AppendSvgArc(QPainterPath &path, qreal rx, qreal ry, qreal xAxisRotationDeg, bool largeArc, bool sweep,
                  const QPointF &to);

} // namespace orb
