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

/** The parts of a transposition in the ranges the model keeps them in. */
inline int clampedSemitones (int value) noexcept
{
    return clampedInt (value, -12, 12);
}

inline int clampedCents (int value) noexcept
{
    return clampedInt (value, -100, 100);
}

/** The transposition the engine gets, in cents. */
inline double enginePitchCents (int semitones, int cents) noexcept
{
    return (double)clampedInt (semitones * 100 + cents, -2400, 2400);
}

/** Rounds halves away from zero. */
inline double roundHalfAway (double value) noexcept
{
    return std::round (value);
}

} // namespace tarnwick::model
