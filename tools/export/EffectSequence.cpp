#include "tools/export/EffectSequence.h"

#include "effects/framework/Launcher.h"
#include "platform/scene/Keys.h"
#include "tools/common/HeadlessShow.h"

#include <algorithm>
#include <cmath>

namespace orb {

EffectSequence::EffectSequence(std::vector<const EffectInfo *> effects, std::int64_t frames, int fps)
    : m_effects(std::move(effects)), m_frames(frames)
{
    // A fade in and a fade out fit in the shortest share.
    std::int64_t shortest = m_frames;
    for (std::size_t i = 0; i < count(); ++i)
        shortest = std::min(shortest, shareStart(i + 1) - shareStart(i));
    m_fadeFrames = std::min<std::int64_t>(std::llround(FadeSeconds * fps), shortest / 2);
}

EffectSequence::~EffectSequence()
{
    // The last made goes first, as the app's windows go.
    while (!m_windows.empty())
        m_windows.pop_back();
}

std::int64_t EffectSequence::shareStart(std::size_t i) const
{
    const auto n = std::int64_t(count());
    return (m_frames * std::int64_t(i) + n / 2) / n;
}

void EffectSequence::start(PlainShowOptions *options, PhotoSource *source, QSize frameSize)
{
    m_options = options;
    m_source = source;
    m_frameSize = frameSize;
    launch(0);
}

void EffectSequence::launch(std::size_t i)
{
    m_playing = i;
    const EffectInfo &effect = *m_effects[i];
    if (m_current && m_current->Visible())
        m_current->FormKeyDown(vkEscape); // as Esc closes it
    const auto made =
        std::find_if(m_windows.begin(), m_windows.end(), [&](const auto &w) { return w->FormNumber() == effect.form; });
    if (made != m_windows.end()) {
        m_current = made->get();
        RunLauncher(*m_current, m_options->startColor, m_options->endColor);
        return;
    }
    m_windows.push_back(LaunchEffect(effect, m_options, m_source, m_frameSize));
    m_current = m_windows.back().get();
}

TViewport3D &EffectSequence::enter(std::int64_t n)
{
    if (m_playing + 1 < count() && n >= shareStart(m_playing + 1))
        launch(m_playing + 1);
    const bool fadingIn = m_playing > 0 && n - shareStart(m_playing) < m_fadeFrames;
    // Fading out, the colour follows the outgoing viewport; fading in, it
    // stays what it was at the cut.
    if (!fadingIn)
        m_fade.colour = m_current->Viewport3D1->Color;
    m_fade.weight = fadeWeight(n);
    return *m_current->Viewport3D1;
}

int EffectSequence::fadeWeight(std::int64_t n) const
{
    if (m_fadeFrames == 0)
        return 0;
    std::size_t i = 0;
    while (i + 1 < count() && n >= shareStart(i + 1))
        ++i;
    const std::int64_t f = m_fadeFrames;
    std::int64_t steps = 0; // of f, towards the bare colour
    if (const std::int64_t toEnd = shareStart(i + 1) - n; i + 1 < count() && toEnd <= f)
        steps = f - toEnd + 1; // the last frame: f
    if (const std::int64_t fromStart = n - shareStart(i); i > 0 && fromStart < f)
        steps = std::max(steps, f - fromStart); // the first frame: f
    return int(FullFade * steps / f);
}

} // namespace orb
