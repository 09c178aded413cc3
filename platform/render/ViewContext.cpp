/*
 * Finds or makes a single drawing context and moves it between window surfaces and one small
 * offscreen surface. Callers hold it through a shared_ptr while the static only watches, so it
 * goes with its last holder. If creation fails, m_context stays null and both ways of making it
 * current return false.
 */
#include "platform/render/ViewContext.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

namespace orb {

std::shared_ptr<ViewContext> ViewContext::shared(const QSurfaceFormat &format)
{
    static std::weak_ptr<ViewContext> alive;
    if (std::shared_ptr<ViewContext> existing = alive.lock())
        return existing;
    std::shared_ptr<ViewContext> made(new ViewContext(format));
    alive = made;
    return made;
}

ViewContext::ViewContext(const QSurfaceFormat &format) : m_context(std::make_unique<QOpenGLContext>())
{
    m_context->setFormat(format);
    if (!m_context->create()) {
        qWarning("EffectView: could not create an OpenGL context");
        m_context.reset();
    }
}

ViewContext::~ViewContext()
{
    // The context first: it may be current on the offscreen surface.
    m_context.reset();
    m_offscreen.reset();
}

bool ViewContext::makeCurrent(QSurface *surface)
{
    return m_context && m_context->makeCurrent(surface);
}

bool ViewContext::makeCurrentOffscreen()
{
    if (!m_context)
        return false;
    if (!m_offscreen) {
        m_offscreen = std::make_unique<QOffscreenSurface>();
        // The format the context really got, which may differ from the one asked for; the surface
        // has to be compatible with it.
        m_offscreen->setFormat(m_context->format());
        m_offscreen->create();
    }
    return m_context->makeCurrent(m_offscreen.get());
}

void ViewContext::doneCurrent()
{
    if (m_context)
        m_context->doneCurrent();
}

} // namespace orb
