#pragma once
// FFmpeg's words for one of its error codes, for the tool's one-line messages.
#include <QString>

extern "C" {
#include <libavutil/error.h>
}

namespace orb {

inline QString AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace orb
