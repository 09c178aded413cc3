/*
 * Reads SVG path data made of move, line, arc and close commands into a QPainterPath. The parser
 * walks the string once: one loop picks each command letter, a second reads its argument sets and
 * draws them, and both move the same position forward. The first error stops the parse, and its
 * message and position come back instead of a path. Arcs become cubic curves in a function that
 * can also be used without the parser.
 */
#include "platform/raster/SvgPath.h"

#include <QtMath>

#include <array>
#include <cmath>
#include <optional>

namespace orb {

// Finds the ellipse's centre from the two end points, then the start angle and the turn, and draws
// the turn as cubics of about a quarter turn at most. The example traced below: from (10, 0) to
// (0, 10), both radii 10, no rotation, largeArc false, sweep true.
void AppendSvgArc(QPainterPath &path, qreal rx, qreal ry, qreal xAxisRotationDeg, bool largeArc, bool sweep,
                  const QPointF &to)
{
    const QPointF from = path.currentPosition();
    if (from == to)
        return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0 || ry == 0) {
        path.lineTo(to);
        return;
    }

    const qreal phi = qDegreesToRadians(std::fmod(xAxisRotationDeg, 360.0));
    const qreal cosPhi = std::cos(phi);
    const qreal sinPhi = std::sin(phi);

    // Endpoints in the ellipse's own axes, relative to the chord midpoint.
    const qreal dx = (from.x() - to.x()) / 2;
    const qreal dy = (from.y() - to.y()) / 2;
    const qreal x1 = cosPhi * dx + sinPhi * dy;
    const qreal y1 = -sinPhi * dx + cosPhi * dy;

    const qreal lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // Radii too small to span the end points grow just enough. From (0, 0) to (10, 0) with radii
    // 3, lambda is 25/9, s is 5/3 and the radii become 5.
    if (lambda > 1) {
        const qreal s = std::sqrt(lambda);
        rx *= s;
        ry *= s;
    }

    const qreal rx2 = rx * rx;
    const qreal ry2 = ry * ry;
    const qreal denom = rx2 * y1 * y1 + ry2 * x1 * x1;
    // Rounding after the growth can make the difference slightly negative, and sqrt() would then
    // give NaN. In the example denom is 5000 and coef is 1.
    qreal coef = denom > 0 ? std::sqrt(std::max<qreal>(0, (rx2 * ry2 - denom) / denom)) : 0;
    // Two ellipses fit both end points, and the sign picks the centre. The example keeps +1 and
    // gets the centre (0, 0); equal flags would give (10, 10).
    if (largeArc == sweep)
        coef = -coef;
    const qreal cxp = coef * rx * y1 / ry;
    const qreal cyp = -coef * ry * x1 / rx;
    const qreal cx = cosPhi * cxp - sinPhi * cyp + (from.x() + to.x()) / 2;
    const qreal cy = sinPhi * cxp + cosPhi * cyp + (from.y() + to.y()) / 2;

    const qreal ux = (x1 - cxp) / rx;
    const qreal uy = (y1 - cyp) / ry;
    const qreal vx = (-x1 - cxp) / rx;
    const qreal vy = (-y1 - cyp) / ry;
    const qreal theta1 = std::atan2(uy, ux);
    // atan2() gives the shorter turn, between -pi and pi; the lines below go the other way round
    // when sweep asks for it. The example turns by pi/2; with largeArc true it would start as
    // -pi/2 and become 3pi/2, in three segments.
    qreal delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    if (!sweep && delta > 0)
        delta -= 2 * M_PI;
    else if (sweep && delta < 0)
        delta += 2 * M_PI;

    // Unit-circle point of the ellipse to path coordinates.
    const auto map = [&](qreal x, qreal y) {
        return QPointF(cx + rx * cosPhi * x - ry * sinPhi * y, cy + rx * sinPhi * x + ry * cosPhi * y);
    };

    // The small subtraction keeps a quarter turn that rounding made a hair too large from being
    // split in two.
    const int segments = std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (M_PI / 2) - 1e-9)));
    const qreal step = delta / segments;
    // Length of the control arms along the tangent, about 0.5523 for a quarter turn; a negative
    // step makes it negative, which suits the opposite direction.
    const qreal k = 4.0 / 3.0 * std::tan(step / 4);
    qreal t = theta1;
    for (int i = 0; i < segments; ++i) {
        const qreal t2 = t + step;
        const qreal c1 = std::cos(t), s1 = std::sin(t);
        const qreal c2 = std::cos(t2), s2 = std::sin(t2);
        // The last curve ends on the given point itself, so rounding cannot leave the path beside
        // the position the parser goes on from.
        const QPointF end = (i == segments - 1) ? to : map(c2, s2);
        path.cubicTo(map(c1 - k * s1, s1 + k * c1), map(c2 + k * s2, s2 - k * c2), end);
        t = t2;
    }
}

namespace {

// For one run, as the state is not reset. It holds a reference to the string, which must outlive
// it.
class Parser {
public:
    explicit Parser(const QString &data) : m_s(data) {}

    TSvgPathResult Run()
    {
        m_path.setFillRule(Qt::WindingFill);
        bool started = false;
        for (;;) {
            SkipSpace();
            if (AtEnd())
                break;
            const QChar c = m_s.at(m_pos);
            const char cmd = c.toUpper().toLatin1();
            if (cmd != 'M' && cmd != 'L' && cmd != 'A' && cmd != 'Z') {
                if (c.isLetter())
                    return Fail(QStringLiteral("unsupported command '%1'").arg(c));
                return Fail(QStringLiteral("expected a command, found '%1'").arg(c));
            }
            if (!started && cmd != 'M')
                return Fail(QStringLiteral("path data must start with a move (M or m)"));
            started = true;
            ++m_pos;
            if (!Command(cmd, c.isLower()))
                return m_result;
        }
        // Path and ok are set only here, so a failed parse hands out no half-built path.
        m_result.ok = true;
        m_result.path = m_path;
        return m_result;
    }

private:
    bool Command(char cmd, bool relative)
    {
        if (cmd == 'Z') {
            m_path.closeSubpath();
            // A relative command after Z counts from the subpath's start.
            m_current = m_start;
            m_needMove = true;
            return true;
        }
        const int argc = cmd == 'A' ? 7 : 2;
        bool firstSet = true;
        for (;;) {
            std::array<qreal, 7> a{};
            // The first number takes no comma before it, so "M,1 2" is an error.
            for (int i = 0; i < argc; ++i) {
                if (i == 0)
                    SkipSpace();
                else
                    Separator();
                const auto n = Number();
                if (!n)
                    return false;
                a[i] = *n;
            }
            const QPointF base = relative ? m_current : QPointF();
            // Further pairs after a move are lines: "m1 1 2 0" moves to (1, 1) and draws to (3,
            // 1).
            if (cmd == 'M' && firstSet) {
                m_current = m_start = base + QPointF(a[0], a[1]);
                m_path.moveTo(m_current);
                m_needMove = false;
            } else {
                EnsureMove();
                if (cmd == 'A') {
                    m_current = base + QPointF(a[5], a[6]);
                    AppendSvgArc(m_path, a[0], a[1], a[2], a[3] == 1.0, a[4] == 1.0, m_current);
                } else {
                    m_current = base + QPointF(a[0], a[1]);
                    m_path.lineTo(m_current);
                }
            }
            firstSet = false;

            // Another argument set may follow, after whitespace or one comma.
            SkipSpace();
            if (!AtEnd() && m_s.at(m_pos) == QLatin1Char(',')) {
                ++m_pos;
                SkipSpace();
                if (AtEnd() || !IsNumberStart(m_s.at(m_pos))) {
                    Fail(QStringLiteral("expected a number after ','"));
                    return false;
                }
            }
            if (AtEnd() || !IsNumberStart(m_s.at(m_pos)))
                return true;
        }
    }

    // After Z, drawing goes on from the closed subpath's start.
    void EnsureMove()
    {
        if (m_needMove) {
            m_path.moveTo(m_current);
            m_needMove = false;
        }
    }

    // Between two numbers: whitespace with at most one comma.
    void Separator()
    {
        // The separator may be missing altogether: "1-2" reads as 1 and -2, ".5.5" as .5 twice.
        SkipSpace();
        if (!AtEnd() && m_s.at(m_pos) == QLatin1Char(',')) {
            ++m_pos;
            SkipSpace();
        }
    }

    std::optional<qreal> Number()
    {
        const qsizetype begin = m_pos;
        if (AtEnd()) {
            Fail(QStringLiteral("unexpected end of data, expected a number"));
            return std::nullopt;
        }
        if (m_s.at(m_pos) == QLatin1Char('+') || m_s.at(m_pos) == QLatin1Char('-'))
            ++m_pos;
        const qsizetype intDigits = Digits();
        qsizetype fracDigits = 0;
        if (!AtEnd() && m_s.at(m_pos) == QLatin1Char('.')) {
            ++m_pos;
            fracDigits = Digits();
        }
        if (intDigits == 0 && fracDigits == 0) {
            // Back to the start, so that the reported position is that of the bad number.
            m_pos = begin;
            Fail(AtEnd() ? QStringLiteral("unexpected end of data, expected a number")
                         : QStringLiteral("expected a number, found '%1'").arg(m_s.at(begin)));
            return std::nullopt;
        }
        if (!AtEnd() && (m_s.at(m_pos) == QLatin1Char('e') || m_s.at(m_pos) == QLatin1Char('E'))) {
            ++m_pos;
            if (!AtEnd() && (m_s.at(m_pos) == QLatin1Char('+') || m_s.at(m_pos) == QLatin1Char('-')))
                ++m_pos;
            if (Digits() == 0) {
                Fail(QStringLiteral("malformed exponent"));
                return std::nullopt;
            }
        }
        bool ok = false;
        const double value = m_s.mid(begin, m_pos - begin).toDouble(&ok);
        // Catches numbers such as 1e999, which have the right form but do not fit a double.
        if (!ok || !std::isfinite(value)) {
            m_pos = begin;
            Fail(QStringLiteral("number out of range"));
            return std::nullopt;
        }
        return value;
    }

    qsizetype Digits()
    {
        const qsizetype begin = m_pos;
        while (!AtEnd() && m_s.at(m_pos) >= QLatin1Char('0') && m_s.at(m_pos) <= QLatin1Char('9'))
            ++m_pos;
        return m_pos - begin;
    }

    static bool IsNumberStart(QChar c)
    {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('+') ||
               c == QLatin1Char('-');
    }

    void SkipSpace()
    {
        while (!AtEnd() && m_s.at(m_pos).isSpace())
            ++m_pos;
    }

    bool AtEnd() const { return m_pos >= m_s.size(); }

    // Records m_pos as the place of the error, so a caller that wants another place sets m_pos
    // first. Run() returns the result; Command() and Number() ignore it and signal failure with
    // false or nullopt.
    TSvgPathResult Fail(const QString &message)
    {
        m_result = TSvgPathResult{};
        m_result.error = message;
        m_result.position = m_pos;
        return m_result;
    }

    const QString &m_s;
    qsizetype m_pos = 0;
    QPainterPath m_path;
    QPointF m_current;
    QPointF m_start;
    bool m_needMove = false;
    TSvgPathResult m_result;
};

} // namespace

TSvgPathResult ParseSvgPath(const QString &data)
{
    return Parser(data).Run();
}

} // namespace orb
