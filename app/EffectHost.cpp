#include "app/EffectHost.h"

#include "effects/Effects.h"
#include "platform/clock/ProgramClock.h"
#include "platform/desktop/HeapRelease.h"

#include <QFont>

#include <cmath>

namespace orb {

EffectHost::EffectHost(EffectWindow &window, QWidget *reference)
    : m_window(window), m_reference(reference), m_view(new EffectView), m_pointer(new PointerHider(m_view))
{
    m_view->setTitle(window.Caption);
    m_view->setViewport(window.Viewport3D1);
    m_view->setInput(this);
    // A handler that holds the clock may be building the scene: the window
    // shows the frame it drew last until the hold is over.
    m_view->setFrozenWhile([] { return programClock().isHeld(); });
    m_view->setHoldsTotal([] { return programClock().holdsTotalMs(); });
    m_view->setFrameShown([this](std::int64_t nowNs, double holdsMs) {
        if (!m_counting)
            return;
        m_stats.frameShown(nowNs, holdsMs, m_view->lastFramePhases());
        // A frame that uploaded a texture brought a new picture (a photo or a card).
        const std::uint64_t uploads = m_view->renderStats().textureUploads;
        if (uploads != m_uploadsSeen)
            m_stats.noteNewPicture();
        m_uploadsSeen = uploads;
    });
    window.SetHost(this);
}

void EffectHost::setFrameStatsReport(std::function<void(const QString &)> report)
{
    m_report = std::move(report);
    // The draw phase then holds the rasterisation, the swap the presentation.
    m_view->setFinishBeforeSwap(bool(m_report));
}

void EffectHost::reportFrameStats()
{
    if (!m_counting)
        return;
    m_counting = false;
    if (!m_report)
        return;
    const EffectInfo *effect = FindEffect(m_window.FormNumber());
    const QString name =
        effect ? QString::fromLatin1(effect->name) : QStringLiteral("form%1").arg(m_window.FormNumber());
    // The quality the view drew at last (0: the top of its ladder; see
    // QualityGovernor), its share of the window's resolution and its edges.
    const RenderQuality q = m_view->quality();
    m_report(m_stats.line(name, PeakRssMb()) +
             QStringLiteral(" quality_step=%1 resolution=%2 aa=%3 new_picture_max_ms=%4 textures=%5 "
                            "textures_into_kept_storage=%6 textures_made_beside=%7")
                 .arg(m_view->governor().step())
                 .arg(int(std::lround(q.scale * 100)))
                 .arg(AntiAliasingName(q))
                 .arg(m_stats.newPictureMsMax(), 0, 'f', 1)
                 .arg(m_view->renderStats().textureUploads)
                 .arg(m_view->renderStats().sparesReused)
                 .arg(m_view->renderStats().backgroundUploads) +
             QLatin1Char(' ') + m_stats.breakdownLine());
}

void EffectHost::setIdleInhibitor(std::unique_ptr<IdleInhibitor> inhibitor)
{
    m_inhibitor = std::move(inhibitor);
    if (m_inhibitor && m_view->isVisible())
        m_inhibitor->inhibit();
}

EffectHost::~EffectHost()
{
    setPaused(false);
    m_inhibitor.reset();
    m_window.SetHost(nullptr);
    m_view->setInput(nullptr);
    delete m_view;
}

void EffectHost::showWindow()
{
    m_view->setTitle(m_window.Caption);
    if (!m_window.Labels.empty()) {
        const EffectWindow::Label &l = m_window.Labels.front();
        m_view->showLabel(l.text, l.rect.toRect(), QFont(QStringLiteral("Calibri"), 10), Qt::black);
    }
    if (!m_counting && m_report) {
        m_stats.start();
        m_counting = true;
    }
    if (m_place) {
        m_place(m_view);
    } else {
        ShowFullScreenOn(m_view, m_reference);
        m_view->raise();
        m_view->requestActivate();
    }
    if (m_inhibitor)
        m_inhibitor->inhibit();
    for (const auto &changed : m_shownChanged)
        changed(true);
}

void EffectHost::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    programClock().setPaused(paused);
    if (paused)
        m_view->showPauseMark();
    else
        m_view->hidePauseMark();
}

void EffectHost::hideWindow()
{
    // A closed show is not left paused for the next one.
    setPaused(false);
    m_view->hide();
    // The hidden window keeps its scene, not its window's buffers; what its
    // textures and buffers took goes back to the system.
    m_view->releaseSurface();
    ReturnFreeMemory();
    if (m_inhibitor)
        m_inhibitor->release();
    reportFrameStats();
    for (const auto &changed : m_shownChanged)
        changed(false);
}

void EffectHost::memoryFreed()
{
    ReturnFreeMemory();
}

void EffectHost::repaintIfShown(double stepMs)
{
    if (m_view->isVisible()) {
        m_view->noteTick(stepMs);
        if (m_view->title() != m_window.Caption)
            m_view->setTitle(m_window.Caption);
        if (m_counting) {
            int objects = 0;
            ForEachInTree(m_window.Viewport3D1, [&objects](TFmxObject *) { ++objects; });
            m_stats.noteSceneObjects(objects);
        }
        m_view->requestFrame();
    }
}

void EffectHost::KeyDown(int key, QChar, Qt::KeyboardModifiers)
{
    if (m_pausable && (key == Qt::Key_Space || key == Qt::Key_P) && m_view->isVisible()) {
        setPaused(!m_paused);
        return;
    }
    m_window.FormKeyDown(key);
}

void EffectHost::MouseDown(Qt::MouseButton button, Qt::MouseButtons held, float x, float y)
{
    m_window.FormMouseDown(button, held, x, y);
}

void EffectHost::MouseUp(Qt::MouseButton button, Qt::MouseButtons held, float x, float y)
{
    m_window.MouseUp(button, held, x, y);
}

void EffectHost::MouseMove(Qt::MouseButtons held, float x, float y)
{
    m_window.MouseMove(held, x, y);
}

void EffectHost::MouseWheel(int delta)
{
    m_window.MouseWheel(delta);
}

} // namespace orb
