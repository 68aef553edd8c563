#pragma once

#include <algorithm>
#include <cmath>

namespace tarnwick::model
{
/** value limited to [low, high]; a NaN becomes the fallback. */
inline double clampedOr (double value, double low, double high, double fallback) noexcept
{
    if (std::isnan (value))
        return fallback;

    return std::clamp (value, low, high);
}

inline int clampedInt (int value, int low, int high) noexcept
{
    return std::clamp (value, low, high);
}

/** Rounds halves away from zero. */
inline double roundHalfAway (double value) noexcept
{
    return std::round (value);
}

} // namespace tarnwick::model
