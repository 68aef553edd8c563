#pragma once

namespace tarnwick::platform
{
/** Keeps FFmpeg's libraries from writing to stderr: the program keeps no log.
    Any thread; the first call does it. */
void silenceFfmpegMessages();
} // namespace tarnwick::platform
