#pragma once
// The textures of a SceneRenderer: one per QImage::cacheKey(), so an unchanged
// bitmap is uploaded once and bitmaps that share their QImage (clones) share a
// texture. Writing to a bitmap changes its key, so the next frame uploads it
// again.
//
// Uploads are ARGB32 premultiplied with a full mipmap chain into immutable
// storage where the driver has it (a software rasteriser's glGenerateMipmap
// takes about 100 ms for one 2048 x 1365 photo, which stalls a frame): the
// levels handed with the picture (made by the photo's decoder, MipChain.h), or
// a chain made here with HalfSize(). Filtering is trilinear and, when the driver has it and draws on
// a graphics card, anisotropic.
//
// With an upload budget (bytes a frame; none by default), a large picture is
// uploaded over several frames, the smallest levels first: meanwhile it is
// drawn from the sharpest level that is in (GL_TEXTURE_BASE_LEVEL), a little
// softer for a frame or two, and no frame pays for the whole picture.
//
// Retention: a texture that no frame has used for retentionFrames() frames (30
// by default: a photo hidden for half a second is not uploaded again) is
// released; idle textures above an idle memory budget (128 MB by default) are
// released sooner, the longest idle first.
//
// Spares: a released texture's storage is kept for a while (spareBytes(), 64
// MB by default, for up to spareFrames() frames) and a new picture of the
// very same size is uploaded into it. Making storage is what a new photo
// costs most on a software rasteriser: Mesa's llvmpipe clears every byte of
// it, and the fresh pages fault in one by one (about 10 ms for an 800 x 800
// card, 30-40 ms for a 2048 x 1152 photo, in one frame). Photos of a library
// share a few sizes once fitted, and an effect's cards mostly one, so most
// new photos find a spare. A spare's old levels are never drawn: the new
// picture's levels go in smallest first and GL_TEXTURE_BASE_LEVEL follows
// them, as in any upload.
//
// All calls but the settings need the context that initialize() ran in to be
// current.
#include "platform/raster/MipChain.h"
#include "platform/render/TextureUploader.h"

#include <QByteArray>
#include <QImage>
#include <QOpenGLExtraFunctions>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace orb {

// True for GL_RENDERER strings of rasterisers that run on the CPU (Mesa's
// llvmpipe and softpipe, SwiftShader).
bool IsSoftwareRenderer(const QByteArray &glRenderer);

struct TextureStats {
    std::uint64_t uploads = 0;           // textures uploaded, all frames
    std::uint64_t released = 0;          // textures released, all frames
    std::uint64_t chainsTaken = 0;       // uploads whose mip levels came with the picture
    std::uint64_t sparesReused = 0;      // uploads into the storage of a released texture
    std::uint64_t backgroundUploads = 0; // textures made whole on the upload thread
    int spares = 0;                      // released textures whose storage is kept now
    std::size_t spareBytes = 0;          // their memory
    int cached = 0;                      // textures held now
    std::size_t cachedBytes = 0;         // their memory, mipmaps included
};

class TextureCache : protected QOpenGLExtraFunctions {
public:
    struct Texture {
        unsigned id = 0;
        int width = 0;
        int height = 0;
        bool opaque = true; // no pixel below full alpha
        std::uint64_t lastFrame = 0;
        std::size_t bytes = 0;
        int levels = 1;
        int sharpest = 0;      // the finest level uploaded whole, drawn from
        std::uint64_t job = 0; // made whole on the upload thread: id is a stand-in meanwhile
    };

    TextureCache() = default;
    TextureCache(const TextureCache &) = delete;
    TextureCache &operator=(const TextureCache &) = delete;

    // Reads the current context's limits (anisotropy, immutable storage,
    // largest texture, software or not). Holds no texture yet.
    void initialize();
    // Releases every texture; they are uploaded again when next asked for.
    void release();

    // The texture for `image` in frame `frame`, uploaded if it is not held;
    // null when it cannot be made. An upload takes the mip levels `levels`
    // when they are those of this very picture, and makes them otherwise.
    // Leaves GL_TEXTURE_2D bound to something else.
    const Texture *acquire(const QImage &image, std::uint64_t frame,
                           const std::shared_ptr<MipLevels> &levels = nullptr);
    // True while a texture handed out is still drawn from a coarser level than
    // its picture's own (its upload goes on in the next frames).
    bool uploading() const { return !m_pending.empty() || !m_jobs.empty(); }
    // The end of frame `frame`: releases what retention asks for.
    void endFrame(std::uint64_t frame);

    // A texture unused for more than `frames` frames is released (0: released at
    // the end of the first frame that does not use it). Idle textures (not used
    // in the frame just drawn) beyond idleBytes in total are released sooner.
    void setRetention(int frames, std::size_t idleBytes);
    int retentionFrames() const { return m_retainFrames; }
    std::size_t idleBudget() const { return m_idleBudget; }
    // Released textures keep their storage for a new picture of their size:
    // at most `bytes` of them, each for at most `frames` frames (0 bytes: none
    // kept). Only with immutable storage (all levels made at once).
    void setSpares(std::size_t bytes, int frames);
    std::size_t spareBytes() const { return m_spareBudget; }
    int spareFrames() const { return m_spareFrames; }

    // Anisotropic filtering asked for (1 turns it off); the driver's limit caps
    // it. Textures held already take the new value at the next acquire().
    // Software rasterisers pay dearly for it at full-screen sizes.
    void setAnisotropy(float wanted);
    // What textures get: the wanted value capped by the driver (1 before
    // initialize() or without the extension).
    float anisotropy() const { return m_maxAnisotropy < m_wantedAnisotropy ? m_maxAnisotropy : m_wantedAnisotropy; }
    // Trilinear filtering (a blend of the two nearest mipmap levels; the
    // default) or the nearest level only, bilinear within it. Textures held
    // already take the new value at the next acquire().
    void setTrilinear(bool on);
    bool trilinear() const { return m_trilinear; }
    // The context draws on the CPU (see IsSoftwareRenderer); such contexts get
    // no anisotropic filtering at all. False before initialize().
    bool softwareRenderer() const { return m_software; }

    // Bytes of pixels uploaded per frame at most (a level's rows at a time;
    // the smallest levels of a new picture always go at once); 0: no limit.
    void setUploadBudget(std::size_t bytesPerFrame) { m_uploadBudget = m_budgetLeft = bytesPerFrame; }

    // Large pictures (above kStandInSize) that find no kept storage of their
    // size are made whole on a thread of their own (TextureUploader), in a
    // context that shares with the current one: the frame that brings one
    // uploads its levels up to kStandInSize only, as a texture that stands in
    // for it, drawn a little softer until the whole one is in (swapped in at
    // the end of a frame, a frame or a few later). Off by default, and where
    // the platform has no context for another thread. Turned on with the
    // context current, it makes the thread and its context at once (some 30
    // ms on a software rasteriser); release() ends them, and the next call
    // (or upload) makes them again.
    void setBackgroundUploads(bool on);
    static constexpr int kStandInSize = 256;
    // Waits until the upload thread has made whole every picture handed to
    // it, and swaps them in: the next frame draws them all whole.
    void finishBackgroundUploads();
    // Held while the drawing thread calls the driver (see
    // TextureUploader::create()), never across release(): stopping the
    // thread waits for its step, which waits for this lock.
    std::unique_lock<std::mutex> lockAgainstUploads();

    const TextureStats &stats() const { return m_stats; }

private:
    // What is left to upload of a texture: its levels (0 the picture) down
    // from `level`, whose rows from `row` on are not in yet.
    struct Pending {
        std::vector<QImage> levels;
        int level = 0;
        int row = 0;
    };
    bool upload(const QImage &image, MipLevels *levels, Texture &texture);
    // Uploads what the frame's budget allows of `pending` into `texture`
    // (bound); true when it is all in.
    bool continueUpload(Texture &texture, Pending &pending);
    // The picture's levels: the ones handed with it when they are its own
    // (`asItIs`: `rgba` is `image` unchanged), else made from `rgba`.
    std::vector<QImage> mipLevels(const QImage &image, MipLevels *handed, const QImage &rgba, bool asItIs);
    // The upload thread, made when first wanted; false without one.
    bool backgroundReady();
    bool uploadInBackground(const QImage &image, std::vector<QImage> levels, Texture &texture);
    // Swaps in the textures made whole, keeps those no longer wanted.
    void collectBackgroundUploads();
    void stopBackgroundUploads();
    void applyAnisotropy();
    void applyFilter();
    void remove(std::unordered_map<qint64, Texture>::iterator it);
    // A released texture of storage w x h with `levels` levels, taken out of
    // the spares (its id, bound to nothing), or 0.
    unsigned takeSpare(int w, int h, int levels);
    bool hasSpare(int w, int h, int levels) const;
    // Keeps a released texture's storage, or deletes it when spares are off
    // or it would not fit; the oldest spares go to make room.
    void keepSpare(const Texture &texture, std::uint64_t frame);
    void deleteSpares(std::size_t keepBytes, std::uint64_t olderThan);

    bool m_initialized = false;
    float m_maxAnisotropy = 1; // the driver's limit; 1: no anisotropic filtering
    float m_wantedAnisotropy = 16;
    bool m_anisotropyChanged = false; // held textures still have the old value
    bool m_trilinear = true;
    bool m_filterChanged = false; // held textures still have the old filter
    bool m_software = false;
    bool m_textureStorage = false; // immutable texture storage (GL 4.2 or ARB_texture_storage)
    int m_maxTextureSize = 4096;

    std::unordered_map<qint64, Texture> m_textures;
    std::unordered_map<qint64, Pending> m_pending; // textures still being uploaded
    struct Spare {
        Texture texture;
        std::uint64_t since = 0; // the frame it was released in
    };
    std::vector<Spare> m_spares; // oldest first
    std::size_t m_spareBudget = std::size_t(64) << 20;
    int m_spareFrames = 600;
    std::uint64_t m_frame = 0; // the frame endFrame() saw last
    std::size_t m_uploadBudget = 0;
    std::size_t m_budgetLeft = 0; // of this frame
    int m_retainFrames = 30;
    std::size_t m_idleBudget = std::size_t(128) << 20;
    TextureStats m_stats;

    bool m_background = false;
    bool m_backgroundBroken = false; // the thread could not be had, or failed a job
    std::mutex m_driverLock;         // see lockAgainstUploads()
    std::unique_ptr<TextureUploader> m_uploader;
    struct InFlight {
        qint64 key = 0;
        Texture whole; // its size and levels (no id yet)
    };
    std::unordered_map<std::uint64_t, InFlight> m_jobs; // by serial
};

} // namespace orb
