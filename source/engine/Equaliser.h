#pragma once

#include "library/LibraryDocument.h"

#include <utility>
#include <vector>

namespace tarnwick
{
/** The equaliser's filter maths: a band turned into a biquad and into a curve.
    Pure functions of their arguments, callable from any thread: the engine
    designs its filters with them, the pitch analysis weights its spectrum with
    the response and the equaliser views draw it. */

/** Unnormalised biquad coefficients; the engine divides all by a0. */
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0;
    double a0 = 1.0, a1 = 0.0, a2 = 0.0;
};

/** The shelf and peaking filters of the Audio EQ Cookbook for the clamped band.
    Shelves use a slope of 1 and ignore q; the design frequency is capped just
    below Nyquist so that a 20 kHz band stays stable at low sample rates. */
BiquadCoefficients designBiquad (const EqBand& band, double sampleRate);

/** Magnitude response of one band in dB; 0 for a band of (almost) zero gain. */
double bandResponseDb (const EqBand& band, double frequency, double sampleRate);

/** Sum of the band responses, in dB. */
double eqResponseDb (const std::vector<EqBand>& bands, double frequency, double sampleRate);

/** The bandwidth a q stands for, in octaves. */
double bandwidthOctaves (double q);

/** The band's lower and upper edge frequencies, spanning bandwidthOctaves (q). */
std::pair<double, double> bandEdges (const EqBand& band);

/** True when every band is flat (and for an empty list). */
bool isFlatEq (const std::vector<EqBand>& bands);

/** The band with that id, or null. */
const EqBand* findBand (const std::vector<EqBand>& bands, int id);

/** Replaces the band whose id matches with the given band, clamped; no match
    changes nothing. */
void replaceBand (std::vector<EqBand>& bands, const EqBand& band);

} // namespace tarnwick
