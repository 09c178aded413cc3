#pragma once
// How a picture's pixels go into a texture, and the sampling every picture
// texture gets: shared by the uploads on the drawing thread and those on a
// thread of their own.
#include <QOpenGLExtraFunctions>
#include <QtGlobal>

namespace orb {

// GL_EXT_texture_filter_anisotropic (also core in 4.6 under the same values).
constexpr GLenum kTextureMaxAnisotropy = 0x84FE;
constexpr GLenum kMaxTextureMaxAnisotropy = 0x84FF;

// Pixels go up as the bytes they are in memory: on a little-endian machine
// RGB32 and ARGB32 premultiplied keep B, G, R, A in that order, which the
// texture takes as R, G, B, A, and a swizzle gives back to the sampler in the
// right order. So the driver copies them as they are: a software rasteriser
// converting BGRA instead spends ten times as long on a photo (3 ms against
// 0.3 ms for 1920 x 1080 on Mesa's llvmpipe). A big-endian machine keeps
// BGRA as 32-bit values.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr GLenum kUploadFormat = GL_RGBA;
constexpr GLenum kUploadType = GL_UNSIGNED_BYTE;
constexpr bool kSwizzle = true;
#else
constexpr GLenum kUploadFormat = GL_BGRA;
constexpr GLenum kUploadType = GL_UNSIGNED_INT_8_8_8_8_REV;
constexpr bool kSwizzle = false;
#endif

// Sets the bound GL_TEXTURE_2D's sampling: trilinear or nearest-level
// mipmaps, clamped edges, anisotropy above 1, and the swizzle above.
inline void SetPictureSampling(QOpenGLExtraFunctions &f, bool trilinear, float anisotropy)
{
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                      trilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (anisotropy > 1)
        f.glTexParameterf(GL_TEXTURE_2D, kTextureMaxAnisotropy, anisotropy);
    if (kSwizzle) {
        f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_BLUE);
        f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
    }
}

} // namespace orb
