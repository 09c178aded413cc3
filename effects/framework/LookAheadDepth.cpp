#include "effects/framework/LookAheadDepth.h"

#include <algorithm>
#include <cmath>

namespace orb {

void LookAheadDepth::noteCursor(int cursor, double nowMs)
{
    if (m_cursor >= 0 && cursor != m_cursor) {
        m_takes.push_back(nowMs);
        if (int(m_takes.size()) > RememberedTakes)
            m_takes.pop_front();
    }
    m_cursor = cursor;
}

double LookAheadDepth::photosPerSecond() const
{
    if (m_takes.size() < 2)
        return 0;
    // The photos taken after the first remembered moment, over the time since:
    // a batch taken at one moment counts once per batch, not twice.
    const double first = m_takes.front(), span = m_takes.back() - first;
    if (span <= 0)
        return 0;
    const auto after = std::count_if(m_takes.begin(), m_takes.end(), [&](double t) { return t > first; });
    return double(after) * 1000.0 / span;
}

int LookAheadDepth::depth(int batch, double decodeMs) const
{
    batch = std::max(batch, 1);
    const int least = batch > 1 ? batch : MinimumSingle;
    const double horizonMs = std::max(HorizonMs, DecodesAhead * std::max(decodeMs, 0.0));
    const double ahead = std::ceil(photosPerSecond() * horizonMs / 1000.0);
    return std::max(least, int(std::min<double>(ahead, MaximumDepth)));
}

void LookAheadDepth::reset()
{
    m_cursor = -1;
    m_takes.clear();
}

} // namespace orb
