#pragma once
// Draws one TViewport3D with OpenGL 3.3 core into whatever framebuffer is bound.
//
// What it draws: every TImage3D with a bitmap that is shown in the tree (it and
// all its 3D ancestors Visible) and whose absolute opacity is above 0, as an
// unlit, two-sided, textured plane. Other objects draw nothing themselves but
// carry their children. The frame is cleared with the viewport's Color.
//
// Order: opaque planes first with depth writes, then translucent ones (absolute
// opacity below 1, or a bitmap with any pixel that is not fully opaque) from the
// farthest to the nearest, depth-tested without depth writes, blended
// premultiplied (ONE, ONE_MINUS_SRC_ALPHA).
//
// Planes that lie in one plane of the world (coplanar within the depth
// buffer's reach: a pile of cards on a table) are layered by tree order, the
// later one on top, from any angle and without flicker: their depths would
// tie or differ only by rounding. Opaque ones are drawn as a layer after the
// other opaque planes: colour first, each tested against the depth laid so far
// but writing none, so that within the layer the last drawn wins; then their
// depth, for what comes after. Translucent ones are blended as one run in
// tree order at the layer's place in the back-to-front order.
//
// Textures: one per QImage::cacheKey(), so an unchanged bitmap is uploaded once
// and bitmaps that share their QImage (clones) share a texture. Writing to a
// bitmap changes its key, so the next frame uploads it again. Uploads are
// ARGB32 premultiplied with a full mipmap chain (made here with HalfSize()
// into immutable storage where the driver has it: a software rasteriser's
// glGenerateMipmap takes about 100 ms for one 2048 x 1365 photo, which stalls
// a frame), trilinear and, when the
// driver has it and draws on a graphics card, anisotropic filtering. A texture
// that no frame has used for textureRetentionFrames() frames (30 by default: a photo hidden for half a
// second is not uploaded again) is released; idle textures above an idle memory
// budget (128 MB by default) are released sooner, the longest idle first.
//
// All calls need the context that initialize() ran in to be current.
#include "platform/scene/Control3D.h"

#include <QByteArray>
#include <QMatrix4x4>
#include <QVector3D>
#include <QOpenGLExtraFunctions>
#include <QSurfaceFormat>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class QOpenGLContext;
class QOpenGLShaderProgram;

namespace orb {

struct RenderStats {
    std::uint64_t frames = 0;           // frames rendered
    std::uint64_t textureUploads = 0;   // textures uploaded, all frames
    std::uint64_t texturesReleased = 0; // textures released, all frames
    int cachedTextures = 0;             // textures held now
    std::size_t cachedTextureBytes = 0; // their memory, mipmaps included
    int planesDrawn = 0;                // in the last frame
    int translucentPlanesDrawn = 0;     // of those, drawn in the blended pass
};

// The OpenGL surface every scene is drawn on: 3.3 core, 24-bit depth, 8-bit
// stencil and alpha, and `samples` per pixel (0: none).
QSurfaceFormat SceneSurfaceFormat(int samples);

// True for GL_RENDERER strings of rasterisers that run on the CPU (Mesa's
// llvmpipe and softpipe, SwiftShader).
bool IsSoftwareRenderer(const QByteArray &glRenderer);

// The next level of a mipmap chain: half the size in each direction (at least
// 1), each pixel the rounded mean of the 2 x 2 pixels above it (the last row or
// column repeated where a side is odd). For RGB32 and ARGB32 premultiplied
// images; the format is kept.
QImage HalfSize(const QImage &image);

class SceneRenderer : protected QOpenGLExtraFunctions {
public:
    // Depth range of every scene: cards one unit in front of the camera up to
    // photos some 20000 units away. With a 24-bit depth buffer the step at 900
    // units is about 0.2 units, enough for the planes that cross each other.
    static constexpr float NearPlane = 0.25f;
    static constexpr float FarPlane = 30000.0f;

    SceneRenderer();
    // Releases the GL objects when the context they live in is current; otherwise
    // they go with that context.
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer &) = delete;
    SceneRenderer &operator=(const SceneRenderer &) = delete;

    // Builds shaders and buffers in the current context (3.3 core or newer).
    // False, with a warning logged, when that fails.
    bool initialize();
    bool isInitialized() const { return m_program != nullptr; }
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

    const RenderStats &stats() const { return m_stats; }

    // A texture unused for more than `frames` frames is released (0: released at
    // the end of the first frame that does not use it). Idle textures (not used
    // in the frame just drawn) beyond idleBytes in total are released sooner.
    void setTextureRetention(int frames, std::size_t idleBytes);
    int textureRetentionFrames() const { return m_retainFrames; }

    // Anisotropic filtering asked for (1 turns it off); the driver's limit caps
    // it. Textures held already take the new value at the next frame.
    // Software rasterisers pay dearly for it at full-screen sizes.
    void setAnisotropy(float wanted);
    // What textures get: the wanted value capped by the driver (1 before
    // initialize() or without the extension).
    float anisotropy() const { return m_maxAnisotropy < m_wantedAnisotropy ? m_maxAnisotropy : m_wantedAnisotropy; }
    std::size_t idleTextureBudget() const { return m_idleBudget; }
    // The context draws on the CPU (see IsSoftwareRenderer); such contexts get
    // no anisotropic filtering at all. False before initialize().
    bool softwareRenderer() const { return m_software; }

    // The projection used for a vertical angle of view (degrees) and an aspect
    // (width / height): OpenGL convention, NearPlane .. FarPlane.
    static QMatrix4x4 projectionMatrix(float angleOfView, float aspect);
    // The size of the drawn picture inside a plane of planeWidth x planeHeight:
    // Stretch fills the plane, Fit keeps the image's proportions and touches two
    // opposite edges.
    static QSizeF pictureSize(TImageWrapMode mode, float planeWidth, float planeHeight,
                              int imageWidth, int imageHeight);

private:
    struct Texture {
        unsigned id = 0;
        int width = 0;
        int height = 0;
        bool opaque = true;
        std::uint64_t lastFrame = 0;
        std::size_t bytes = 0;
    };
    struct DrawItem {
        QMatrix4x4 mvp;
        float opacity = 1;
        float depth = 0; // distance in front of the camera of the plane's centre
        int order = 0;   // tree order, to keep equal depths stable
        const Texture *texture = nullptr;
        // The plane in view space: unit normal pointing to the camera's side
        // and n . p for its points (never above 0).
        QVector3D normal;
        float offset = 0;
        int layer = -1;        // the first item (by order) of its coplanar layer
        float layerDepth = 0;  // translucent: the sort depth of the whole layer
    };

    void collect(const TFmxObject &node, const QMatrix4x4 &world, float opacity);
    void addPlane(const TImage3D &image, const QMatrix4x4 &world, float opacity);
    const Texture *textureFor(const QImage &image);
    bool upload(const QImage &image, Texture &texture);
    void drawItems(const std::vector<DrawItem> &items, std::size_t begin, std::size_t end);
    // Marks the items that share a plane with another (layer, layerDepth).
    static void findLayers(std::vector<DrawItem> &items);
    // Draws the opaque items that are layered (m_opaque's tail from `first`).
    void drawOpaqueLayers(std::size_t first);
    void evictIdleTextures();
    void deleteTexture(Texture &texture);

    QOpenGLContext *m_context = nullptr;
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    int m_locMvp = -1;
    int m_locOpacity = -1;
    int m_locTexture = -1;
    unsigned m_vao = 0;
    unsigned m_vbo = 0;
    float m_maxAnisotropy = 1; // the driver's limit; 1: no anisotropic filtering
    float m_wantedAnisotropy = 16;
    bool m_software = false;
    bool m_textureStorage = false; // immutable texture storage (GL 4.2 or ARB_texture_storage)
    bool m_anisotropyChanged = false; // held textures still have the old value
    int m_maxTextureSize = 4096;

    std::unordered_map<qint64, Texture> m_textures;
    std::vector<DrawItem> m_opaque;      // reused every frame
    std::vector<DrawItem> m_translucent; // reused every frame
    QMatrix4x4 m_view;
    QMatrix4x4 m_viewProjection;
    int m_order = 0;

    int m_retainFrames = 30;
    std::size_t m_idleBudget = std::size_t(128) << 20;
    RenderStats m_stats;
};

} // namespace orb
