#pragma once
// Draws one TViewport3D with OpenGL 3.3 core into whatever framebuffer is bound.
//
// A frame is three steps: the DrawList says what to draw and in which order
// (no OpenGL there), the TextureCache gives each bitmap its texture, and the
// renderer draws the list.
//
// Drawing: every plane of the list as an unlit, two-sided, textured plane; the
// frame is cleared with the viewport's Color first. Opaque planes with depth
// writes; translucent ones depth-tested without depth writes, blended
// premultiplied (ONE, ONE_MINUS_SRC_ALPHA).
//
// Coplanar layers (see DrawList) come out in tree order, the later one on top,
// from any angle and without flicker. Opaque ones are drawn as a layer after
// the other opaque planes: colour first, each tested against the depth laid so
// far but writing none, so that within the layer the last drawn wins; then
// their depth, for what comes after. Translucent ones are blended as one run in
// tree order at the layer's place in the back-to-front order.
//
// Smoothed edges (setSmoothEdges), anti-aliasing without multisampling: each
// plane also gets a fringe a pixel wide outside its edges, where its
// picture fades out with the share of the pixel it covers (worked out in the
// shaders from the distance to the edge in pixels). The plane's own pixels
// are drawn exactly as without it; only pixels outside it change. Opaque
// planes draw their fringes blended after every opaque plane and layer, from
// the farthest to the nearest, depth-tested without depth writes; a layer's
// members draw theirs right after themselves, so the later member still
// covers the earlier one's fringe; so do translucent planes, in their
// back-to-front order.
//
// All calls need the context that initialize() ran in to be current.
#include "platform/render/DrawList.h"
#include "platform/render/FramePhases.h"
#include "platform/render/TextureCache.h"
#include "platform/scene/Control3D.h"

#include <QMatrix4x4>
#include <QOpenGLExtraFunctions>
#include <QSize>
#include <QSurfaceFormat>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class QOpenGLContext;
class QOpenGLShaderProgram;

namespace orb {

struct RenderStats {
    std::uint64_t frames = 0;            // frames rendered
    std::uint64_t textureUploads = 0;    // textures uploaded, all frames
    std::uint64_t texturesReleased = 0;  // textures released, all frames
    std::uint64_t sparesReused = 0;      // uploads into the storage of a released texture
    std::uint64_t backgroundUploads = 0; // textures made whole on the upload thread
    int cachedTextures = 0;              // textures held now
    std::size_t cachedTextureBytes = 0;  // their memory, mipmaps included
    int planesDrawn = 0;                 // in the last frame
    int translucentPlanesDrawn = 0;      // of those, drawn in the blended pass
};

// The OpenGL surface every scene is drawn on: 3.3 core, 24-bit depth, 8-bit
// stencil and alpha, and `samples` per pixel (0: none).
QSurfaceFormat SceneSurfaceFormat(int samples);

class SceneRenderer : protected QOpenGLExtraFunctions {
public:
    static constexpr float NearPlane = DrawList::NearPlane;
    static constexpr float FarPlane = DrawList::FarPlane;

    SceneRenderer();
    // Releases the GL objects when the context they live in is current; otherwise
    // they go with that context.
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer &) = delete;
    SceneRenderer &operator=(const SceneRenderer &) = delete;

    // Builds shaders and buffers in the current context (3.3 core or newer).
    // False, with a warning logged, when that fails.
    bool initialize();
    bool isInitialized() const { return m_plane.program != nullptr; }
    // Releases every GL object (the current context must be the one used by
    // initialize()); initialize() may be called again afterwards.
    void releaseGL();
    // Releases every texture (the current context must be the one used by
    // initialize()); they are uploaded again when next drawn.
    void releaseTextures();

    // Draws the viewport into the bound framebuffer, pixelSize being that
    // framebuffer's size in device pixels. The aspect of the projection is
    // pixelSize's; the viewport's Width and Height are not read.
    void render(const TViewport3D &viewport, QSize pixelSize);
    // With a stopwatch (not owned; null: none), render() laps it into the
    // draw, list and upload phases (FramePhases); the caller starts it.
    void setStopwatch(PhaseStopwatch *watch) { m_watch = watch; }

    const RenderStats &stats() const;

    // Texture settings (see TextureCache).
    void setTextureRetention(int frames, std::size_t idleBytes) { m_textures.setRetention(frames, idleBytes); }
    int textureRetentionFrames() const { return m_textures.retentionFrames(); }
    std::size_t idleTextureBudget() const { return m_textures.idleBudget(); }
    void setAnisotropy(float wanted) { m_textures.setAnisotropy(wanted); }
    float anisotropy() const { return m_textures.anisotropy(); }
    bool softwareRenderer() const { return m_textures.softwareRenderer(); }
    // Filtering between two mipmap levels (false: the nearest level only).
    void setTrilinear(bool on) { m_textures.setTrilinear(on); }
    // Smoothed edges (see above); off draws exactly the planes.
    void setSmoothEdges(bool on) { m_smooth = on; }
    bool smoothEdges() const { return m_smooth; }
    TextureCache &textureCache() { return m_textures; }
    // The list of the frame drawn last.
    const DrawList &drawList() const { return m_list; }

    static QMatrix4x4 projectionMatrix(float angleOfView, float aspect)
    {
        return DrawList::projectionMatrix(angleOfView, aspect);
    }
    static QSizeF pictureSize(TImageWrapMode mode, float planeWidth, float planeHeight, int imageWidth, int imageHeight)
    {
        return DrawList::pictureSize(mode, planeWidth, planeHeight, imageWidth, imageHeight);
    }

private:
    // What of a plane a draw covers (ranges of the vertex buffer).
    enum class Shape {
        Plane, // the plane itself
        Fringe // the band outside its edges
    };
    void clear(const TViewport3D &viewport, QSize pixelSize);
    void lap(FramePhase phase)
    {
        if (m_watch)
            m_watch->lap(phase);
    }
    void drawItem(const DrawItem &item, Shape shape);
    void drawItems(const std::vector<DrawItem> &items, std::size_t begin, std::size_t end, Shape shape);
    void drawOpaque();
    // The opaque items that are layered (opaque()'s tail from firstLayeredOpaque()).
    void drawOpaqueLayers();
    // Smoothed edges: the fringes of the opaque planes that are not layered.
    void drawOpaqueFringes();
    void drawTranslucent();
    // Binds the program for planes (false) or fringes (true).
    void setFading(bool on);

    QOpenGLContext *m_context = nullptr;
    struct Program {
        std::unique_ptr<QOpenGLShaderProgram> program;
        int mvp = -1;
        int opacity = -1;
        int texture = -1;
        int pixels = -1;
        int grow = -1;
    };
    // Planes (the picture as it is) and fringes (faded by coverage).
    static bool build(Program &program, const QString &fragmentShader);
    Program m_plane;
    Program m_fringe;
    Program *m_current = nullptr; // bound while drawing
    unsigned m_vao = 0;
    unsigned m_vbo = 0;

    DrawList m_list;
    TextureCache m_textures;
    std::uint64_t m_frames = 0;
    bool m_smooth = false;
    PhaseStopwatch *m_watch = nullptr;
    unsigned m_bound = 0; // the texture bound while drawing
    mutable RenderStats m_stats;
};

} // namespace orb
