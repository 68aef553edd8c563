/*
 * Works out which stretch of the track the view shows and changes it by slider, loop, drag or
 * step. The state is zoomStart and zoomLength, where a length of zero means the whole content
 * between contentStart() and contentEnd(). Readers go through viewStart() and viewLength(), which
 * fit the stored values to the present content. Changes to the window end with notifyState().
 */
#include "model/PlayerModel.h"

#include <cmath>

namespace tarnwick
{
namespace
{
constexpr double smallestViewSpan = 0.002;
} // namespace

double PlayerModel::minimumViewSpan() const
{
    // A track shorter than the smallest span can't be zoomed at all, as its own length is then the
    // minimum.
    return std::min (duration(), smallestViewSpan);
}

double PlayerModel::viewLength() const
{
    const auto span = std::max (contentEnd() - contentStart(), 0.0);
    return zoomLength > 0.0 ? std::min (span, zoomLength) : span;
}

bool PlayerModel::isZoomed() const
{
    const auto span = std::max (contentEnd() - contentStart(), 0.0);
    // A window within a millisecond of the full span counts as unzoomed, so rounding errors do not
    // leave a zoom behind.
    return zoomLength > 0.0 && span - 0.001 > zoomLength;
}

double PlayerModel::viewStart() const
{
    if (!isZoomed())
        return contentStart();

    const auto start = contentStart();
    // The stored start is bounded again on each read, because trimming can shift the content after
    // the zoom was set.
    return start > zoomStart ? start : std::min (contentEnd() - viewLength(), zoomStart);
}

namespace
{
/** A window start kept inside the content; the lower bound wins when both apply. */
double clampWindowStart (double start, double length, double contentStart, double contentEnd)
{
    return contentStart > start ? contentStart : std::min (contentEnd - length, start);
}
} // namespace

void PlayerModel::followPlayhead()
{
    if (!isZoomed())
        return;

    const auto start = viewStart();
    const auto length = viewLength();

    if (start > position || position > start + length)
    {
        // The playhead lands 15% into the new window: at position 50 with a 10 second window, the
        // view starts at 48.5.
        zoomStart = clampWindowStart (position - 0.15 * length, length, contentStart(), contentEnd());
        notifyState();
    }
}

void PlayerModel::setZoomFromSlider (double value)
{
    const auto span = contentEnd() - contentStart();
    const auto minimum = minimumViewSpan();

    if (span <= 0.0 || minimum >= span || std::isnan (value))
        return;

    if (value < 0.0 || std::min (1.0, value) <= 0.005)
    {
        zoomStart = 0.0;
        zoomLength = 0.0;
    }
    else
    {
        const auto v = std::min (1.0, value);
        // Equal slider steps shrink the window by equal factors. With a span of 20 and a minimum
        // of 0.002, 0.5 gives 20 * 0.0001^0.5 = 0.2 seconds, and 1 gives the minimum.
        const auto length = span * std::pow (minimum / span, v);
        zoomLength = length;
        zoomStart = clampWindowStart (position - 0.5 * length, length, contentStart(), contentEnd());
    }

    notifyState();
}

double PlayerModel::zoomSliderValue() const
{
    const auto span = contentEnd() - contentStart();
    const auto minimum = minimumViewSpan();

    if (span <= 0.0 || minimum >= span || !isZoomed())
        return 0.0;

    // The inverse of the slider's curve: a 0.2 second window in a span of 20 gives log(100) /
    // log(10000) = 0.5.
    return std::log (span / viewLength()) / std::log (span / minimum);
}

void PlayerModel::resetZoom()
{
    zoomStart = 0.0;
    zoomLength = 0.0;
    notifyState();
}

void PlayerModel::toggleZoomToLoop()
{
    const auto start = contentStart();
    const auto end = contentEnd();

    if (end - start <= 0.0)
        return;

    if (!isZoomed() && isLoopLongEnough (loopA, loopB))
    {
        // A quarter of the loop is shown on either side: a loop from 10 to 14 gives a window from
        // 9 to 15, less whatever falls outside the content.
        const auto margin = 0.25 * (*loopB - *loopA);
        const auto s = std::max (*loopA - margin, start);
        const auto e = std::min (*loopB + margin, end);
        const auto length = std::max (minimumViewSpan(), e - s);
        zoomStart = std::max (std::min (s, end - length), start);
        zoomLength = length;
    }
    else
    {
        zoomStart = 0.0;
        zoomLength = 0.0;
    }

    notifyState();
}

void PlayerModel::panView (double dxPixels, double widthPixels)
{
    if (!isZoomed() || !(widthPixels > 0.0) || !std::isfinite (dxPixels))
        return;

    const auto length = viewLength();
    // Dragging right shows earlier audio: 100 of 1000 pixels moves a 10 second window back by 1
    // second.
    const auto newStart = viewStart() - length * dxPixels / widthPixels;
    zoomStart = clampWindowStart (newStart, length, contentStart(), contentEnd());
    notifyState();
}

void PlayerModel::zoomView (double amount, double anchor)
{
    const auto span = contentEnd() - contentStart();

    // At or below −1 the window would grow without bound or turn negative.
    if (span <= 0.0 || !(amount > -1.0) || !std::isfinite (amount) || !std::isfinite (anchor))
        return;

    const auto length = viewLength();
    const auto lowest = std::min (span, minimumViewSpan());
    auto newLength = length / (1.0 + amount);
    newLength = lowest > newLength ? lowest : std::min (span, newLength);

    // The time under the anchor keeps its place in the window. From 20 to 30 with anchor 0.5 and
    // amount 1, time 25 stays in the middle as the window becomes 22.5 to 27.5.
    const auto anchorTime = viewStart() + length * anchor;

    if (newLength >= 0.999 * span)
    {
        zoomStart = 0.0;
        zoomLength = 0.0;
    }
    else
    {
        zoomLength = newLength;
        zoomStart =
            clampWindowStart (anchorTime - newLength * anchor, newLength, contentStart(), contentEnd());
    }

    notifyState();
}

void PlayerModel::zoomViewBySteps (int steps)
{
    const auto start = viewStart();
    const auto length = viewLength();
    auto anchor = 0.5;

    // The zoom holds on to the playhead while it is in view, and to the middle of the window
    // otherwise.
    if (length > 0.0 && start <= position && position <= start + length)
        anchor = (position - start) / length;

    zoomView (steps * 0.4, anchor);
}

} // namespace tarnwick
