/*
 * Draws the current track's waveform with its loop, notes, markers, cue line and playhead, or
 * level bars while recording. timeToX maps seconds to pixels for all of these layers, and the
 * waveform's outline is built once and kept until the track, view, size or data changes. Repaints
 * are kept narrow: refresh compares a snapshot of the shown state with the last one and repaints
 * the stretches that differ, while positionChanged repaints strips around the playhead. State that
 * a layer newly depends on therefore has to enter the snapshot too, or refresh will not notice its
 * changes.
 */
#include "views/WaveformCanvas.h"

#include "views/WaveformColours.h"

#include <algorithm>
#include <cmath>

namespace tarnwick
{
namespace
{
/** Vertical hairlines sit on half pixels, so a 1-px line covers one column. */
float snapped (float x)
{
    // Rounds to the nearest multiple of 0.5: 10.3 becomes 10.5 and 10.2 becomes 10.
    return std::round (2.0f * x) / 2.0f;
}

void fillVerticalLine (juce::Graphics& g, float x, float thickness, float height)
{
    // x is the middle of the line: 10.5 with a thickness of 1 fills from 10 to 11.
    g.fillRect (juce::Rectangle<float> (x - thickness / 2.0f, 0.0f, thickness, height));
}

void fillTriangle (juce::Graphics& g, juce::Point<float> p1, juce::Point<float> p2, juce::Point<float> p3)
{
    juce::Path triangle;
    triangle.addTriangle (p1, p2, p3);
    g.fillPath (triangle);
}

/** Fills the columns from left to right over the full height: whole pixels as
    one integer rectangle, which the renderer fills far faster than a fractional
    one, and the partly covered pixels at either end as fractions. */
void fillSpan (juce::Graphics& g, float left, float right, int height)
{
    // From 2.3 to 7.6 the whole pixels are 3 to 7, with slivers of 0.7 and 0.6 beside them.
    const auto inner =
        juce::Rectangle<int>::leftTopRightBottom ((int)std::ceil (left), 0, (int)std::floor (right), height);
    const auto h = (float)height;

    // No whole pixel is covered, as from 2.3 to 3.6, so a single fractional rectangle does it all.
    if (inner.getWidth() <= 0)
    {
        g.fillRect (juce::Rectangle<float> (left, 0.0f, right - left, h));
        return;
    }

    g.fillRect (inner);
    if (left < (float)inner.getX())
        g.fillRect (juce::Rectangle<float> (left, 0.0f, (float)inner.getX() - left, h));
    if (right > (float)inner.getRight())
        g.fillRect (
            juce::Rectangle<float> ((float)inner.getRight(), 0.0f, right - (float)inner.getRight(), h));
}

juce::String ellipsis()
{
    // A juce::String built from a plain char pointer expects ASCII, hence fromUTF8.
    return juce::String::fromUTF8 ("…");
}
} // namespace

WaveformCanvas::WaveformCanvas (PlayerModel& playerModel) : model (playerModel)
{
    setComponentID ("waveform-canvas");
    setOpaque (false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    model.addListener (this);
}

WaveformCanvas::~WaveformCanvas()
{
    model.removeListener (this);
}

//==============================================================================
WaveformCanvas::DisplayedRange WaveformCanvas::displayedRange (const PlayerModel& model)
{
    // Each end falls back by itself, so a drag that has set only one end is shown with the other
    // end of the stored loop.
    return {model.selectionDragStart ? model.selectionDragStart : model.loopA,
            model.selectionDragEnd ? model.selectionDragEnd : model.loopB};
}

double WaveformCanvas::visibleSpan() const
{
    // The floor keeps timeToX from dividing by zero when the view has no length.
    return std::max (model.viewLength(), 0.001);
}

float WaveformCanvas::timeToX (double seconds) const
{
    // In a view from 10 to 20 s that is 500 px wide, 12 s lies at x = 100. The result is not
    // clamped: times outside the view give values below 0 or above the width, and the painters
    // test for those.
    return (float)((seconds - model.viewStart()) / visibleSpan() * getWidth());
}

double WaveformCanvas::xToTime (float x) const
{
    // The inverse of timeToX, but held inside the track. The inner std::max keeps the upper bound
    // from falling below the lower one, which std::clamp requires.
    const auto t = model.viewStart() + visibleSpan() * x / std::max (1, getWidth());
    return std::clamp (t, 0.0, std::max (0.0, model.duration()));
}

std::vector<Lick> WaveformCanvas::currentNotes() const
{
    // The notes are returned as a copy, so a snapshot keeps the old ones for comparison after the
    // store has changed. An id the store does not know gives no notes.
    if (model.currentTrackId)
        if (const auto* track = model.store->findTrack (*model.currentTrackId))
            return track->licks;
    return {};
}

//==============================================================================
void WaveformCanvas::paint (juce::Graphics& g)
{
    if (model.recorder.isRecording())
    {
        paintLiveRecording (g);
        return;
    }

    const auto range = displayedRange();
    const auto notes = currentNotes();

    // Painted from back to front: the loop and note fills lie under the waveform, and the playhead
    // comes last so that nothing covers it.
    paintLoopRegion (g, range);
    paintNoteRegions (g, notes, range);
    paintWaveform (g, range);
    paintLoopEdges (g, range);
    paintMarkers (g, model.markers());
    paintNoteBadges (g, notes);
    paintCueLine (g);
    paintPlayhead (g);
}

void WaveformCanvas::paintLoopRegion (juce::Graphics& g, const DisplayedRange& range)
{
    if (!range.isValid())
        return;

    const auto width = (float)getWidth();
    const auto xA = timeToX (*range.a);
    const auto xB = timeToX (*range.b);
    if (xB <= 0.0f || xA >= width)
        return;

    // A loop that is switched off stays visible, but faint.
    g.setColour (WaveformColours::loopRegion().withAlpha (model.loopEnabled ? 1.0f : 0.35f));
    fillSpan (g, std::max (xA, 0.0f), std::min (xB, width), getHeight());
}

// The badge covers xA + 10 to xA + 25 and is left out when the loop is narrower than 25 px.
// paintLoopEdges draws it by the same rule, so the two have to change together.
std::optional<float> WaveformCanvas::loopBadgeRight (const DisplayedRange& range) const
{
    if (!model.loopEnabled || !range.isValid())
        return std::nullopt;

    const auto xA = timeToX (*range.a);
    if (timeToX (*range.b) < xA + 25.0f)
        return std::nullopt;
    return xA + 25.0f;
}

void WaveformCanvas::paintNoteRegions (juce::Graphics& g, const std::vector<Lick>& notes,
                                       const DisplayedRange& range)
{
    const auto width = (float)getWidth();
    const auto badgeRight = loopBadgeRight (range);

    for (const auto& note : notes)
    {
        const auto x0 = timeToX (note.a);
        const auto x1 = timeToX (note.b);
        if (x1 <= 0.0f || x0 >= width)
            continue;

        g.setColour (Theme::noteFill (note.colorLabel).withAlpha (hoveredNote == note.id ? 0.65f : 0.38f));
        fillSpan (g, std::max (x0, 0.0f), std::min (x1, width), getHeight());
        // A note that starts where the enabled loop starts (one made from the loop,
        // or looped from its row) would have its name under the loop badge.
        auto left = x0 + 6.0f;
        // With the loop and the note both starting at 100, the name would begin at 106 and the
        // badge covers 110 to 125, so the name moves to 128. A note starting at 85 has its name at
        // 91; 91 + 14 does not reach the badge, and the name stays.
        if (badgeRight && left < *badgeRight + 3.0f && left + 14.0f > *badgeRight - 15.0f)
            left = *badgeRight + 3.0f;
        paintNoteLabel (g, note, left, x1 - 6.0f);
    }
}

void WaveformCanvas::paintNoteLabel (juce::Graphics& g, const Lick& note, float left, float right)
{
    const auto room = right - left;
    // Comes before any text is measured, so that a thin playback strip does no work for names it
    // does not touch.
    if (room <= 14.0f ||
        !g.clipRegionIntersects (
            juce::Rectangle<float> (left, 0.0f, room + 2.0f, 14.0f).getSmallestIntegerContainer()))
        return;

    const auto font = Theme::font (10.0f, 2);
    auto text = note.name;
    auto textWidth = font.getStringWidthFloat (text);

    if (textWidth > room)
    {
        const auto average = textWidth / (float)std::max (1, text.length());
        // Estimates how many characters fit, keeping one average width for the ellipsis. A name of
        // 20 characters and 100 px in a room of 52 has an average of 5, so (52 − 5) / 5 leaves 9
        // characters.
        const auto fitting = std::max (0.0f, std::floor ((room - average) / std::max (0.001f, average)));
        if (fitting <= 1.0f)
            return;

        text = text.substring (0, (int)fitting) + ellipsis();
        // Characters differ in width, so the shortened text is measured again; if it is still too
        // wide, no name is drawn.
        textWidth = font.getStringWidthFloat (text);
        if (textWidth > room)
            return;
    }

    g.setColour (Theme::paletteInk (note.colorLabel));
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (left, 0.0f, textWidth + 2.0f, 14.0f),
                juce::Justification::centredLeft, false);
}

void WaveformCanvas::paintWaveform (juce::Graphics& g, const DisplayedRange& range)
{
    const auto width = getWidth();
    const auto height = getHeight();
    // At a height of 4 or less the amplitude below would be zero or negative.
    if (width <= 0 || height <= 4)
        return;

    const auto centre = (float)height / 2.0f;
    // Leaves 2 px free above and below: a height of 150 gives 73. Above a height of 204 it stays
    // at 100.
    const auto amplitude = std::min (100.0f, centre - 2.0f);

    // Holds whatever the geometry depends on. The two lengths are there for data that arrives or
    // grows while the track and view stay the same. The loop, colours and position are absent
    // because they change only how the paths are painted.
    const CacheKey key{model.currentTrackId,
                       model.viewStart(),
                       visibleSpan(),
                       width,
                       height,
                       model.waveform != nullptr ? model.waveform->numSamples() : 0,
                       model.peakOverview ? (int)model.peakOverview->minima.size() : 0};

    if (!cacheValid || !(key == cacheKey))
    {
        paths = buildPaths (width, centre, amplitude);
        cacheKey = key;
        cacheValid = true;
        ++pathBuildCount;
    }

    // No data at all gives a flat line. An existing but empty WaveformPaths is a different case
    // and draws nothing.
    if (!paths)
    {
        g.setColour (WaveformColours::emptyLine());
        g.fillRect (juce::Rectangle<float> (0.0f, centre - 0.5f, (float)width, 1.0f));
        return;
    }

    // Rounded to whole pixels once and used for both passes, excluded in the first and kept in the
    // second, so the two colours meet without a gap or an overlap.
    std::optional<juce::Rectangle<int>> loopClip;
    if (model.loopEnabled && range.isValid())
    {
        const auto xA = timeToX (*range.a);
        const auto xB = timeToX (*range.b);
        if (xB > 0.0f && xA < (float)width)
            loopClip = juce::Rectangle<int> (juce::roundToInt (xA), 0, juce::roundToInt (xB - xA), height);
    }

    // Inside the loop the paths show in the loop's colour alone, so each pixel is filled once.
    {
        juce::Graphics::ScopedSaveState state (g);
        if (loopClip)
            g.excludeClipRegion (*loopClip);
        drawPaths (g, *paths, WaveformColours::waveform());
    }

    if (loopClip)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (*loopClip);
        drawPaths (g, *paths, WaveformColours::loopWaveform());
    }
}

// Runs along the tops from first to last and back along the bottoms, with the column index as x.
// An empty range, as from a clip beside the columns, gives an empty path.
juce::Path WaveformCanvas::envelopeOf (const WaveformPaths& built, int first, int last)
{
    juce::Path envelope;
    if (first > last)
        return envelope;

    // A point takes three floats in a juce::Path and each column adds two points; the 8 cover the
    // closing.
    envelope.preallocateSpace ((last - first + 1) * 6 + 8);
    envelope.startNewSubPath ((float)first, built.tops[(size_t)first]);
    for (int i = first + 1; i <= last; ++i)
        envelope.lineTo ((float)i, built.tops[(size_t)i]);
    for (int i = last; i >= first; --i)
        envelope.lineTo ((float)i, built.bottoms[(size_t)i]);
    envelope.closeSubPath();
    return envelope;
}

void WaveformCanvas::drawPaths (juce::Graphics& g, const WaveformPaths& built, juce::Colour colour)
{
    g.setColour (colour);

    if (!built.isSampleCurve)
    {
        // The renderer lays out every row of a path before it clips, and a jagged
        // outline crosses each row hundreds of times. Playback repaints thin strips:
        // there the part of the outline over the strip's columns draws the same pixels.
        const auto clip = g.getClipBounds();
        const auto columns = (int)built.tops.size();
        // A strip from 100 to 105 in 1000 columns is filled from columns 99 to 106. The extra
        // columns keep the slanted edges at the strip's borders as they are in the whole outline
        // and put the cut ends outside the strip.
        if (clip.getWidth() * 4 < columns)
            g.fillPath (envelopeOf (built, std::max (0, clip.getX() - 1),
                                    std::min (columns - 1, clip.getRight() + 1)));
        else
            g.fillPath (built.envelope);
        return;
    }

    const auto clip = g.getClipBounds();
    if (clip.isEmpty())
        return;

    const juce::PathStrokeType stroke (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const auto& points = built.points;

    // As with the outline: a playback strip strokes only the part of the line
    // over its columns, and a margin wider than the stroke's caps and the dots.
    constexpr float margin = 8.0f;
    const auto byX = [] (const juce::Point<float>& p, float x) { return p.x < x; };
    // The binary search relies on the points being sorted by x, which buildPaths ensures by adding
    // them in sample order.
    auto first = (size_t)(std::lower_bound (points.begin(), points.end(), (float)clip.getX() - margin, byX) -
                          points.begin());
    auto last = (size_t)(std::lower_bound (points.begin(), points.end(), (float)clip.getRight() + margin, byX) -
                         points.begin());
    // The point found is the first one inside the margin; the one before it is needed for the line
    // that enters from the left.
    first = first > 0 ? first - 1 : 0;
    // With no points, size() − 1 wraps to a huge number and last stays 0; the size test below
    // catches that case before any point is read.
    last = std::min (last, points.size() - 1);

    // When the range covers all points or holds no piece to cut out, the ready-made curve and dots
    // are used.
    if (points.size() < 2 || (first == 0 && last + 1 == points.size()) || first >= last)
    {
        if (!built.curve.isEmpty())
            g.strokePath (built.curve, stroke);
        if (built.dots)
            g.fillPath (*built.dots);
        return;
    }

    g.strokePath (curveThrough (points, first, last), stroke);
    if (built.dots)
        g.fillPath (dotsOn (points, first, last, built.dotRadius));
}

// For points at x = 0, 10 and 20 the pieces end at 5, 15 and 20. Inner pieces depend only on a
// sample and its neighbours, so a part drawn for a strip lies exactly on the whole curve; a curve
// that started on its first sample would not.
juce::Path WaveformCanvas::curveThrough (const std::vector<juce::Point<float>>& points, size_t first, size_t last)
{
    juce::Path curve;
    if (points.empty() || first > last)
        return curve;

    // Each piece runs from the midpoint before a sample to the one after it,
    // bending towards the sample; the whole line starts and ends on its samples.
    curve.startNewSubPath (first == 0 ? points.front() : (points[first - 1] + points[first]) / 2.0f);
    // The loop below does not run for a single point, so it gets a straight line from the midpoint
    // before it.
    if (first == last)
        curve.lineTo (points[first]);

    for (auto i = first + 1; i <= last; ++i)
        curve.quadraticTo (points[i - 1], (points[i - 1] + points[i]) / 2.0f);
    // Only the true end of the line gets this piece. With the control point on the end point it is
    // a straight line to the last sample.
    if (last + 1 == points.size())
        curve.quadraticTo (points.back(), points.back());
    return curve;
}

juce::Path WaveformCanvas::dotsOn (const std::vector<juce::Point<float>>& points, size_t first, size_t last,
                                   float radius)
{
    juce::Path dots;
    for (auto i = first; i <= last && i < points.size(); ++i)
        dots.addEllipse (points[i].x - radius, points[i].y - radius, 2.0f * radius, 2.0f * radius);
    return dots;
}

// Chooses between three sources: column extremes from the samples, a curve through single samples
// when zoomed in far, and the coarser overview while there are no samples. std::nullopt means that
// none is available.
std::optional<WaveformCanvas::WaveformPaths> WaveformCanvas::buildPaths (int width, float centre,
                                                                         float amplitude) const
{
    const auto span = visibleSpan();
    const auto start = model.viewStart();

    // Closes the outline through the column tops left to right and the bottoms back.
    auto columns = [&] (auto&& extremesOf)
    {
        WaveformPaths built;
        built.tops.resize ((size_t)width);
        built.bottoms.resize ((size_t)width);

        for (int i = 0; i < width; ++i)
        {
            const auto [lo, hi] = extremesOf (i);
            // y grows downwards, so the maximum is subtracted. With a centre of 50 and an
            // amplitude of 48, a maximum of 0.5 gives 26 and a minimum of −0.25 gives 62.
            const auto top = centre - hi * amplitude;
            built.tops[(size_t)i] = top;
            // At least 1 px below the top, so that silence still shows as a line.
            built.bottoms[(size_t)i] = std::max (top + 1.0f, centre - lo * amplitude);
        }

        built.envelope = envelopeOf (built, 0, width - 1);
        return built;
    };

    if (const auto* pyramid = model.waveform.get();
        pyramid != nullptr && pyramid->numSamples() > 0 && pyramid->sampleRate > 0.0)
    {
        // Ten seconds at 44100 Hz across 1000 px are 441 samples per pixel.
        const auto samplesPerPixel = span * pyramid->sampleRate / width;
        const auto firstSample = start * pyramid->sampleRate;

        // Down to half a sample per pixel the columns are used; beyond that, samples lie more than
        // 2 px apart and are joined by a curve. Each column's range is rounded outwards, so no
        // sample falls between two columns.
        if (samplesPerPixel >= 0.5)
            return columns (
                [&] (int i)
                {
                    const auto extremes = pyramid->minMax (
                        (int)std::floor (i * samplesPerPixel + firstSample),
                        (int)std::ceil ((i + 1) * samplesPerPixel + firstSample), samplesPerPixel);
                    return std::pair{extremes.minimum, extremes.maximum};
                });

        const auto count = pyramid->numSamples();
        // Reaches one sample past the view on either side, as far as there are any, so that the
        // curve runs out over the edges instead of stopping short of them.
        const auto first = std::max (0, (int)std::floor (firstSample) - 1);
        const auto last = std::min (count - 1, (int)std::ceil (width * samplesPerPixel + firstSample) + 1);
        // Fewer than two samples in reach make no line. The result is empty rather than
        // std::nullopt, which would bring up the flat line.
        if (first >= last)
            return WaveformPaths{};

        std::vector<juce::Point<float>> points;
        points.reserve ((size_t)(last - first + 1));
        // Samples before the view get a negative x. A value of 32767 lands a full amplitude above
        // the centre.
        for (int i = first; i <= last; ++i)
            points.push_back ({(float)((i - firstSample) / samplesPerPixel),
                               centre - (float)pyramid->samples[(size_t)i] / 32767.0f * amplitude});

        WaveformPaths built;
        built.isSampleCurve = true;
        built.curve = curveThrough (points, 0, points.size() - 1);

        // Dots appear once samples are 3 px apart, with a radius of 1.86, and grow to 3.5 at about
        // 16.7 px.
        if (const auto pixelsPerSample = 1.0 / samplesPerPixel; pixelsPerSample >= 3.0)
        {
            const auto radius = (float)std::min (3.5, pixelsPerSample * 0.12 + 1.5);
            juce::Path dots;
            for (const auto& p : points)
                if (p.x >= -radius && p.x <= (float)width + radius)
                    dots.addEllipse (p.x - radius, p.y - radius, 2.0f * radius, 2.0f * radius);
            built.dots = std::move (dots);
            built.dotRadius = radius;
        }

        // Moved last, because the curve and the dots above still read the points.
        built.points = std::move (points);
        return built;
    }

    const auto duration = model.duration();
    // Written as a negated comparison so that a duration that is not a number is turned away too.
    if (!model.peakOverview || model.peakOverview->minima.empty() || !(duration > 0.0))
        return std::nullopt;

    const auto& overview = *model.peakOverview;
    // The shorter of the two lists sets the count, so that one index is valid in both.
    const auto columnCount = (int)std::min (overview.minima.size(), overview.maxima.size());
    // Gives the overview column at pixel i as a fraction. With 2000 columns for 100 s and the
    // first 50 s shown in 1000 px, pixel 500 falls on column 500.
    const auto columnAt = [&] (int i) { return ((double)i / width * span + start) / duration * columnCount; };

    return columns (
        [&] (int i)
        {
            const auto j0 = std::clamp ((int)columnAt (i), 0, columnCount - 1);
            const auto j1 = (int)columnAt (i + 1);
            // Each pixel takes at least one column, so when zoomed in several pixels share the
            // same one. When zoomed out, end is j1, the first column of the next pixel.
            auto end = j0 + 1;
            if (j1 >= end)
                end = std::min (columnCount, j1);

            // Starting from zero makes each column reach the centre line, even where the values
            // lie on one side of it.
            auto lo = 0.0f, hi = 0.0f;
            for (int j = j0; j < end; ++j)
            {
                lo = std::min (lo, overview.minima[(size_t)j]);
                hi = std::max (hi, overview.maxima[(size_t)j]);
            }
            return std::pair{lo, hi};
        });
}

void WaveformCanvas::paintLoopEdges (juce::Graphics& g, const DisplayedRange& range)
{
    if (!range.isValid())
        return;

    const auto width = (float)getWidth();
    const auto height = (float)getHeight();
    const auto xA = timeToX (*range.a);
    const auto xB = timeToX (*range.b);

    g.setColour (WaveformColours::loopEdge());
    for (const auto x : {xA, xB})
        if (x >= 0.0f && x <= width)
            fillVerticalLine (g, snapped (x), 1.5f, height);

    if (!model.loopEnabled)
        return;

    // A flag is 8 px wide, so the one at the loop's start can still reach into the view when its
    // edge has just left it.
    auto flagIsShown = [width] (float x) { return x >= -8.0f && x <= width + 8.0f; };
    if (flagIsShown (xA))
        fillTriangle (g, {xA, 0.0f}, {xA + 8.0f, 0.0f}, {xA, 8.0f});
    if (flagIsShown (xB))
        fillTriangle (g, {xB, 0.0f}, {xB - 8.0f, 0.0f}, {xB, 8.0f});

    // The same limit as in loopBadgeRight, which makes note names give way to this badge.
    if (xB < xA + 25.0f)
        return;

    const juce::Rectangle<float> badge (xA + 10.0f, 3.0f, 15.0f, 15.0f);
    g.setColour (Theme::surface());
    g.fillEllipse (badge);
    g.setColour (WaveformColours::loopEdge());
    g.drawEllipse (badge, 1.0f);

    if (model.playing)
        g.fillRect (juce::Rectangle<float> (xA + 14.0f, 7.0f, 7.0f, 7.0f));
    else
        fillTriangle (g, {xA + 15.0f, 6.5f}, {xA + 21.0f, 10.5f}, {xA + 15.0f, 14.5f});
}

double WaveformCanvas::shownMarkerTime (const Marker& marker) const
{
    // While a marker is dragged it is drawn at the drag's time; the marker itself still holds the
    // old one.
    return model.markerDrag && model.markerDrag->markerId == marker.id ? model.markerDrag->time : marker.time;
}

void WaveformCanvas::paintMarkers (juce::Graphics& g, const std::vector<Marker>& markers)
{
    const auto width = (float)getWidth();
    const auto height = (float)getHeight();

    for (const auto& marker : markers)
    {
        const auto x = timeToX (shownMarkerTime (marker));
        if (x < -8.0f || x > width + 8.0f)
            continue;

        g.setColour (WaveformColours::markerLine());
        fillVerticalLine (g, snapped (x), 1.0f, height);

        // Text is laid out before it is clipped: skip the tab and its button when out of view.
        if (!g.clipRegionIntersects (juce::Rectangle<int> ((int)std::floor (x) - 9, 0, 32, 14)))
            continue;

        const juce::Rectangle<float> tab (x - 8.0f, 0.0f, 16.0f, 13.0f);
        g.setColour (WaveformColours::markerTab());
        g.fillRect (tab);
        g.setColour (Theme::ink());
        g.drawRect (tab, 1.0f);
        g.setFont (Theme::font (8.0f, 2));
        g.drawText (juce::String (marker.number), tab, juce::Justification::centred, false);

        if (hoveredMarker != marker.id)
            continue;

        const juce::Rectangle<float> button (x + 9.0f, 1.0f, 12.0f, 12.0f);
        g.setColour (Theme::surface());
        g.fillEllipse (button);
        g.setColour (Theme::ink());
        g.drawEllipse (button, 1.0f);
        // Two strokes: at this size a font's "×" is a blob.
        const auto centre = button.getCentre();
        constexpr float arm = 3.0f;
        g.drawLine ({centre.translated (-arm, -arm), centre.translated (arm, arm)}, 1.1f);
        g.drawLine ({centre.translated (-arm, arm), centre.translated (arm, -arm)}, 1.1f);
    }
}

void WaveformCanvas::paintNoteBadges (juce::Graphics& g, const std::vector<Lick>& notes)
{
    const auto width = (float)getWidth();
    const auto top = (float)getHeight() - 14.0f;

    for (const auto& note : notes)
    {
        // The tag is 12 px wide and starts 2 px left of the note; changedStretches allows for this
        // overhang when it repaints a note.
        const auto x = timeToX (note.a) - 2.0f;
        if (x + 12.0f < 0.0f || x > width ||
            !g.clipRegionIntersects (
                juce::Rectangle<float> (x, top, 12.0f, 12.0f).getSmallestIntegerContainer()))
            continue;
        Theme::drawTag (g, x, top, note.colorLabel);
    }
}

void WaveformCanvas::paintCueLine (juce::Graphics& g)
{
    if (!model.playStart || !(model.duration() > 0.0) || model.stopPausesInPlace)
        return;

    const auto x = timeToX (*model.playStart);
    // Within 1 px of the playhead the cue line would lie under it and is left out.
    if (x < 0.0f || x > (float)getWidth() || std::abs (x - timeToX (model.position)) < 1.0f)
        return;

    const auto line = snapped (x);
    g.setColour (WaveformColours::cue());
    fillVerticalLine (g, line, 1.0f, (float)getHeight());
    fillTriangle (g, {line, 0.0f}, {line + 7.0f, 3.5f}, {line, 7.0f});
}

// Collects the state that paint depends on, for refresh to compare. The position is left out
// because positionChanged has its own repaint; with it, playback would make the snapshots differ
// at each step.
WaveformCanvas::Shown WaveformCanvas::shownNow() const
{
    Shown now;
    now.recording = model.recorder.isRecording();
    now.dark = Theme::isDark();
    now.trackId = model.currentTrackId;
    now.viewStart = model.viewStart();
    now.viewLength = model.viewLength();
    now.duration = model.duration();
    // The address and length stand in for the samples, so that comparing two snapshots does not
    // mean reading all the audio.
    now.waveform = model.waveform.get();
    now.waveformSamples = model.waveform != nullptr ? model.waveform->numSamples() : 0;
    if (model.peakOverview)
    {
        now.overview = model.peakOverview->minima.data();
        now.overviewColumns = model.peakOverview->minima.size();
    }
    const auto range = displayedRange();
    now.rangeA = range.a;
    now.rangeB = range.b;
    now.playStart = model.playStart;
    now.loopEnabled = model.loopEnabled;
    now.playing = model.playing;
    now.stopPausesInPlace = model.stopPausesInPlace;
    now.notes = currentNotes();
    now.markers = model.markers();
    if (model.markerDrag)
        now.markerDrag = std::pair (model.markerDrag->markerId, model.markerDrag->time);
    return now;
}

std::optional<std::vector<juce::Range<int>>> WaveformCanvas::changedStretches (const Shown& before,
                                                                               const Shown& after) const
{
    // Copies the new state and sets back the fields whose effect can be confined to a stretch. Any
    // difference that remains, such as another view or track, needs a full repaint, which
    // std::nullopt stands for. This also means that below, timeToX is right for both states, since
    // their views are equal.
    auto rest = after;
    rest.rangeA = before.rangeA;
    rest.rangeB = before.rangeB;
    rest.loopEnabled = before.loopEnabled;
    rest.playing = before.playing;
    rest.playStart = before.playStart;
    rest.notes = before.notes;
    if (!(rest == before))
        return std::nullopt;

    std::vector<juce::Range<int>> stretches;
    const auto add = [&stretches] (float left, float right) {
        // Rounded outwards, so that partly covered pixels are repainted too.
        stretches.push_back ({(int)std::floor (left), (int)std::ceil (right)});
    };
    // A note's band and name, and the tag at its start.
    const auto addNote = [&add] (float x0, float x1) { add (x0 - 4.0f, std::max (x1, x0 + 12.0f) + 2.0f); };

    // Playing belongs to the loop's look because the badge changes its symbol with it.
    const auto loopOf = [] (const Shown& s)
    { return std::tuple (s.rangeA, s.rangeB, s.loopEnabled, s.playing); };
    if (loopOf (before) != loopOf (after))
        for (const auto* s : {&before, &after})
        {
            if (!s->rangeA || !s->rangeB)
                continue;

            // The edges with their flags and the badge; and the notes whose names
            // give way to the badge at the loop's start.
            const auto xA = timeToX (*s->rangeA);
            add (xA - 10.0f, timeToX (*s->rangeB) + 10.0f);
            // A name gives way when its note starts between 10 px before the loop's start and 22
            // px after it; 48 px covers that amply.
            for (const auto* notes : {&before.notes, &after.notes})
                for (const auto& note : *notes)
                    if (std::abs (timeToX (note.a) - xA) < 48.0f)
                        addNote (timeToX (note.a), timeToX (note.b));
        }

    if (before.playStart != after.playStart)
        for (const auto& cue : {before.playStart, after.playStart})
            if (cue)
                add (timeToX (*cue) - 2.0f, timeToX (*cue) + 10.0f);

    if (before.notes != after.notes)
    {
        // Notes paint in their order over each other: a new order of the notes
        // that stay changes where any two overlap.
        const auto stayingIds = [] (const std::vector<Lick>& notes, const std::vector<Lick>& others)
        {
            std::vector<juce::Uuid> ids;
            for (const auto& note : notes)
                if (std::any_of (others.begin(), others.end(),
                                 [&note] (const Lick& o) { return o.id == note.id; }))
                    ids.push_back (note.id);
            return ids;
        };
        // From A, B, C to B, A, D the staying notes are A, B and then B, A, so all is repainted.
        // From A, B, C to A, C they are A, C both times, and only B's stretch is needed.
        if (stayingIds (before.notes, after.notes) != stayingIds (after.notes, before.notes))
            return std::nullopt;

        // Finds notes without an equal in the other list. An edited note turns up in both passes,
        // so its old and its new place are repainted.
        for (const auto& [notes, others] :
             {std::pair (&before.notes, &after.notes), std::pair (&after.notes, &before.notes)})
            for (const auto& note : *notes)
                if (std::find (others->begin(), others->end(), note) == others->end())
                    addNote (timeToX (note.a), timeToX (note.b));
    }

    return stretches;
}

void WaveformCanvas::refresh()
{
    auto now = shownNow();
    if (now == shown)
        return;

    // Has to come before shown is overwritten, since it needs the old state.
    const auto stretches = changedStretches (shown, now);
    shown = std::move (now);
    if (!stretches)
    {
        repaint();
        return;
    }

    for (const auto& stretch : *stretches)
    {
        // Cut to the canvas; stretches wholly outside the view vanish here.
        const auto left = std::max (0, stretch.getStart());
        const auto right = std::min (getWidth(), stretch.getEnd());
        if (right > left)
            repaint (left, 0, right - left, getHeight());
    }
}

void WaveformCanvas::positionChanged (double)
{
    if (model.recorder.isRecording() || getWidth() <= 0)
    {
        repaint();
        return;
    }

    // Only the playhead moves: where it was, where it is, and the cue line it may
    // cover or uncover. A full repaint would refill the whole waveform 60 times a second.
    auto strip = [this] (float x, int width) { repaint ((int)std::floor (x) - 2, 0, width, getHeight()); };
    // The old strip is repainted before paintedPlayheadX takes the new place. At x = 100.3 the
    // line covers 99.75 to 101.25, well within the strip from 98 to 103.
    strip (paintedPlayheadX, 5);
    paintedPlayheadX = timeToX (model.position);
    strip (paintedPlayheadX, 5);
    // Twelve pixels from x − 2 hold the cue line and its 7 px flag.
    if (model.playStart)
        strip (timeToX (*model.playStart), 12);
}

void WaveformCanvas::paintPlayhead (juce::Graphics& g)
{
    // Noted at each paint, even when no line is drawn, because scrolling or zooming moves the
    // playhead without positionChanged, which must later clear the right strip.
    paintedPlayheadX = timeToX (model.position);
    if (!(model.duration() > 0.0))
        return;

    const auto x = paintedPlayheadX;
    if (x < 0.0f || x > (float)getWidth())
        return;

    g.setColour (WaveformColours::playhead());
    fillVerticalLine (g, snapped (x), 1.5f, (float)getHeight());
}

void WaveformCanvas::paintLiveRecording (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    if (width < 1 || height < 1)
        return;

    // Bars stand 2 px apart, so half the width is as many as can be seen.
    const auto count = model.recorder.getHistory (liveMinima, liveMaxima, std::max (1, width / 2));
    paintLiveLevels (g, liveMinima, liveMaxima, count, width, height);
}

void WaveformCanvas::paintLiveLevels (juce::Graphics& g, const std::vector<float>& minima,
                                      const std::vector<float>& maxima, int count, int width, int height)
{
    // Whatever count is passed, neither list is read past its end.
    count = std::min ({count, (int)minima.size(), (int)maxima.size()});
    if (count <= 0)
        return;

    const auto centre = (float)height / 2.0f;
    const auto amplitude = std::min (100.0f, centre - 2.0f);
    g.setColour (WaveformColours::liveBars());

    for (int j = 0; j < count; ++j)
    {
        // The bars are aligned to the right: 50 of them in 300 px run from x = 200 to x = 298.
        const auto x = (float)(width - 2 * count + 2 * j);
        auto top = centre - amplitude * maxima[(size_t)j];
        auto bottom = centre - amplitude * minima[(size_t)j];
        // Silence would leave a bar without height, so it gets 1 px around the centre.
        if (bottom - top < 1.0f)
        {
            top = centre - 0.5f;
            bottom = centre + 0.5f;
        }
        g.fillRect (juce::Rectangle<float> (x, top, 1.6f, bottom - top));
    }
}
} // namespace tarnwick
