/*
 * Sets FFmpeg's process-wide log level to quiet once, whichever thread asks first.
 */
#include "platform/FfmpegMessages.h"

extern "C"
{
#include <libavutil/log.h>
}

#include <mutex>

namespace tarnwick::platform
{
void silenceFfmpegMessages()
{
    static std::once_flag once;
    std::call_once (once, [] { av_log_set_level (AV_LOG_QUIET); });
}
} // namespace tarnwick::platform
