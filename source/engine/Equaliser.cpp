/*
 * Evaluates equaliser bands as second-order filters and as response curves, keeping no state
 * between calls. The response of a band goes through designBiquad, so a curve comes from the same
 * coefficients a caller gets for filtering, and is read off by evaluating numerator and
 * denominator on the unit circle. The response of a list is then the sum over its bands. The list
 * helpers at the end work on ids and do none of this maths.
 */
#include "engine/Equaliser.h"

#include <cmath>

namespace tarnwick
{
namespace
{
constexpr double twoPi = 6.283185307179586;

double designFrequency (double frequency, double sampleRate)
{
    // Responses are also asked for through this cap, so a query above Nyquist gets the value just
    // below it.
    return std::min (sampleRate / 2.0 - 1.0, frequency);
}

/** |x0 + x1·z⁻¹ + x2·z⁻²|² on the unit circle at angle w. */
double squaredMagnitude (double x0, double x1, double x2, double w)
{
    // At w = 0 both cosines are 1 and this becomes (x0 + x1 + x2)².
    return x0 * x0 + x1 * x1 + x2 * x2 + 2.0 * (x0 * x1 + x1 * x2) * std::cos (w) +
           2.0 * x0 * x2 * std::cos (2.0 * w);
}
} // namespace

BiquadCoefficients designBiquad (const EqBand& original, double sampleRate)
{
    const auto band = original.clamped();
    // Divided by 40, not 20, because A is the square root of the linear gain: a peak reaches A² at
    // its centre, so +12 dB gives A ≈ 2 and a gain of about 4.
    const auto A = std::pow (10.0, band.gain / 40.0);
    const auto w0 = twoPi * designFrequency (band.frequency, sampleRate) / sampleRate;
    const auto c = std::cos (w0);
    const auto s = std::sin (w0);

    BiquadCoefficients k;

    switch (band.kind)
    {
        case EqBand::Peak:
        {
            const auto alpha = s / (2.0 * band.q);
            k.b0 = 1.0 + alpha * A;
            k.b1 = -2.0 * c;
            k.b2 = 1.0 - alpha * A;
            k.a0 = 1.0 + alpha / A;
            k.a1 = -2.0 * c;
            k.a2 = 1.0 - alpha / A;
            break;
        }
        case EqBand::LowShelf:
        case EqBand::HighShelf:
        {
            // Shelf slope 1: alpha = sin w0 / 2 · √2, independent of q.
            const auto alpha = s / 2.0 * std::sqrt (2.0);
            const auto twoRootAAlpha = 2.0 * std::sqrt (A) * alpha;

            if (band.kind == EqBand::LowShelf)
            {
                // At zero frequency these sums give a gain of A², at Nyquist 1; the high shelf
                // mirrors that by flipping the sign of c and of the middle terms.
                k.b0 = A * ((A + 1) - (A - 1) * c + twoRootAAlpha);
                k.b1 = 2 * A * ((A - 1) - (A + 1) * c);
                k.b2 = A * ((A + 1) - (A - 1) * c - twoRootAAlpha);
                k.a0 = (A + 1) + (A - 1) * c + twoRootAAlpha;
                k.a1 = -2 * ((A - 1) + (A + 1) * c);
                k.a2 = (A + 1) + (A - 1) * c - twoRootAAlpha;
            }
            else
            {
                k.b0 = A * ((A + 1) + (A - 1) * c + twoRootAAlpha);
                k.b1 = -2 * A * ((A - 1) + (A + 1) * c);
                k.b2 = A * ((A + 1) + (A - 1) * c - twoRootAAlpha);
                k.a0 = (A + 1) - (A - 1) * c + twoRootAAlpha;
                k.a1 = 2 * ((A - 1) - (A + 1) * c);
                k.a2 = (A + 1) - (A - 1) * c - twoRootAAlpha;
            }
            break;
        }
        default:
            break; // an unknown kind stays the identity
    }

    return k;
}

double bandResponseDb (const EqBand& band, double frequency, double sampleRate)
{
    // Negated so that a gain that is not a number also ends here.
    if (!(std::abs (band.gain) > 1.0e-4))
        return 0.0;

    const auto k = designBiquad (band, sampleRate);
    const auto w = twoPi * designFrequency (frequency, sampleRate) / sampleRate;
    const auto denominator = squaredMagnitude (k.a0, k.a1, k.a2, w);

    if (!(denominator > 0.0))
        return 0.0;

    const auto numerator = squaredMagnitude (k.b0, k.b1, k.b2, w);

    if (!(numerator > 0.0))
        return 0.0;

    // The factor is 10, not 20, as both magnitudes are already squared.
    return 10.0 * std::log10 (numerator / denominator);
}

double eqResponseDb (const std::vector<EqBand>& bands, double frequency, double sampleRate)
{
    double sum = 0.0;

    for (const auto& band : bands)
        sum += bandResponseDb (band, frequency, sampleRate);

    return sum;
}

double bandwidthOctaves (double q)
{
    // The floor keeps a zero or negative q from dividing by zero. A q of √2 gives one octave.
    return (2.0 / std::log (2.0)) * std::asinh (1.0 / (2.0 * std::max (q, 1.0e-4)));
}

std::pair<double, double> bandEdges (const EqBand& band)
{
    // Half the width goes to each side: 1000 Hz with a q of √2 spans about 707 to 1414 Hz.
    const auto r = std::pow (2.0, bandwidthOctaves (band.q) / 2.0);
    return {band.frequency / r, band.frequency * r};
}

bool isFlatEq (const std::vector<EqBand>& bands)
{
    return std::all_of (bands.begin(), bands.end(), [] (const EqBand& b) { return b.isFlat(); });
}

const EqBand* findBand (const std::vector<EqBand>& bands, int id)
{
    for (const auto& band : bands)
        if (band.id == id)
            return &band;

    // A pointer returned above refers into the caller's vector and dies with its elements.
    return nullptr;
}

void replaceBand (std::vector<EqBand>& bands, const EqBand& band)
{
    for (auto& existing : bands)
    {
        if (existing.id == band.id)
        {
            // With duplicate ids, the first match alone is replaced.
            existing = band.clamped();
            return;
        }
    }
}

} // namespace tarnwick
