#pragma once

#include <cstddef>

namespace tarnwick::platform
{
/** Writes every byte to an open file descriptor, trying again after an
    interrupted or a short write. False when a write fails, with its errno in
    error. Any thread. */
bool writeAll (int descriptor, const char* bytes, size_t numBytes, int& error);
} // namespace tarnwick::platform
