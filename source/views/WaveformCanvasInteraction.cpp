/*
 * Turns mouse input on the canvas into model operations, and keeps just enough state to tell a
 * click from a drag. A left press picks a drag mode from what lies under it, testing loop badge,
 * marker, note badge, loop edge and loop body in that order; drag events then feed the model or
 * promote a pending mode, and the release either finishes the drag or runs the click. Hovering
 * tests in the same order, so the cursor announces what a press would do. Hit tests work in pixels
 * through timeToX, while gestures work in seconds through xToTime. Panning with the middle button
 * has its own flag and leaves the drag mode alone.
 */
#include "views/WaveformCanvas.h"

#include "ui/Cursors.h"

#include "sidebar/Menus.h"

#include <cmath>

namespace tarnwick
{
namespace
{
/** Pixels a press may travel before it becomes a drag. */
constexpr int dragThreshold = 4;
/** The band along the top where the corner flags make the loop edges easier to catch. */
constexpr float flagBandHeight = 18.0f;

// How far, in pixels, a loop edge can be caught at height y: 12 down to and including y = 18, and
// 6 below that.
float edgeTolerance (float y)
{
    return y <= flagBandHeight ? 12.0f : 6.0f;
}
} // namespace

//==============================================================================
// Hit areas

bool WaveformCanvas::loopBadgeContains (juce::Point<float> p) const
{
    // Asks for both ends but not for their order, unlike isValid. With edge A at x = 100 the badge
    // takes x from 107 to 128 and the top 21 px.
    const auto range = displayedRange();
    if (!model.loopEnabled || !range.a || !range.b)
        return false;

    return juce::Rectangle<float> (timeToX (*range.a) + 7.0f, 0.0f, 21.0f, 21.0f).contains (p);
}

bool WaveformCanvas::deleteButtonContains (const Marker& marker, juce::Point<float> p) const
{
    // Live only while it is drawn: a marker that slid under a still pointer shows
    // no button, and a click there must not delete it unseen.
    if (hoveredMarker != marker.id)
        return false;

    const auto x = timeToX (shownMarkerTime (marker));
    return juce::Rectangle<float> (x + 9.0f, 1.0f, 12.0f, 12.0f).contains (p);
}

// The first hit in list order wins where tabs overlap. With a marker at x = 100 the tab spans 89
// to 111 and the delete button 109 to 121, so the button reaches beyond the tab and needs its own
// test. That test passes only for the hovered marker, so the result depends on hoveredMarker as
// well as on the point.
std::optional<Marker> WaveformCanvas::markerAt (juce::Point<float> p,
                                                const std::vector<Marker>& markers) const
{
    for (const auto& marker : markers)
    {
        const auto x = timeToX (shownMarkerTime (marker));
        if (juce::Rectangle<float> (x - 11.0f, -3.0f, 22.0f, 19.0f).contains (p) ||
            deleteButtonContains (marker, p))
            return marker;
    }
    return std::nullopt;
}

// The square hangs from the note's start, 5 px to its left and 13 px to its right, along the
// bottom edge. For overlapping badges the note stored first wins.
std::optional<Lick> WaveformCanvas::noteBadgeAt (juce::Point<float> p, const std::vector<Lick>& notes) const
{
    const auto height = (float)getHeight();
    for (const auto& note : notes)
        if (juce::Rectangle<float> (timeToX (note.a) - 5.0f, height - 17.0f, 18.0f, 18.0f).contains (p))
            return note;
    return std::nullopt;
}

bool WaveformCanvas::isNearLoopEdge (float x, float tolerance) const
{
    const auto range = displayedRange();
    if (!range.isValid())
        return false;

    return std::abs (x - timeToX (*range.a)) <= tolerance || std::abs (x - timeToX (*range.b)) <= tolerance;
}

// Leaves out 6 px at either end, so a loop of 12 px or less on screen has no inside and shows no
// grab cursor.
bool WaveformCanvas::isInsideRange (float x) const
{
    const auto range = displayedRange();
    return range.isValid() && timeToX (*range.a) + 6.0f < x && x < timeToX (*range.b) - 6.0f;
}

void WaveformCanvas::setCursorKind (CursorKind kind)
{
    switch (kind)
    {
        case CursorKind::Normal:
            setMouseCursor (juce::MouseCursor::NormalCursor);
            break;
        case CursorKind::EdgeResize:
            setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
            break;
        case CursorKind::Pointer:
            setMouseCursor (juce::MouseCursor::PointingHandCursor);
            break;
        case CursorKind::Grab:
            setMouseCursor (draggingHandCursor());
            break;
    }
}

//==============================================================================
void WaveformCanvas::mouseMove (const juce::MouseEvent& e)
{
    // The hover state and the cursor stay as they are during a gesture.
    if (dragMode != DragMode::None)
        return;

    // The old values are copied but not cleared yet: markerAt below still needs the present
    // hoveredMarker, or the pointer would lose the marker on its way from the tab to the delete
    // button.
    const auto oldNote = hoveredNote;
    const auto oldMarker = hoveredMarker;
    const auto p = e.position;

    if (loopBadgeContains (p))
    {
        hoveredNote.reset();
        hoveredMarker.reset();
        setCursorKind (CursorKind::Pointer);
    }
    else if (const auto marker = markerAt (p, model.markers()))
    {
        hoveredMarker = marker->id;
        hoveredNote.reset();
        setCursorKind (CursorKind::Pointer);
    }
    else if (const auto note = noteBadgeAt (p, currentNotes()))
    {
        hoveredNote = note->id;
        hoveredMarker.reset();
        setCursorKind (CursorKind::Pointer);
    }
    else
    {
        hoveredNote.reset();
        hoveredMarker.reset();
        setCursorKind (isNearLoopEdge (p.x, edgeTolerance (p.y)) ? CursorKind::EdgeResize
                       : isInsideRange (p.x)                     ? CursorKind::Grab
                                                                 : CursorKind::Normal);
    }

    // Moves within the same badge or over plain waveform cause no repaint.
    if (oldNote != hoveredNote || oldMarker != hoveredMarker)
        repaint();
}

void WaveformCanvas::mouseExit (const juce::MouseEvent&)
{
    const auto hadHover = hoveredNote || hoveredMarker;
    hoveredNote.reset();
    hoveredMarker.reset();

    // A drag may leave the canvas and go on, so its cursor is kept.
    if (dragMode == DragMode::None)
        setCursorKind (CursorKind::Normal);
    if (hadHover)
        repaint();
}

void WaveformCanvas::resetGesture (double time)
{
    dragMode = DragMode::None;
    pressTime = time;
    selectionAnchor = 0.0;
    grabOffset = 0.0;
    loopLength = 0.0;
    draggedMarker = juce::Uuid();
}

void WaveformCanvas::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        createContextMenu().showMenuAsync (Menus::optionsAtMouse());
        return;
    }

    if (e.mods.isMiddleButtonDown())
    {
        panning = true;
        // Returns before resetGesture, so a pan sets no drag mode; mouseUp checks panning first
        // for the same reason.
        lastPanX = e.position.x;
        setCursorKind (CursorKind::Grab);
        return;
    }

    const auto p = e.position;
    const auto t = xToTime (p.x);
    // The pixel tolerance in seconds, to compare with t. With 10 s across 1000 px and a press at y
    // = 30 it is 10 * 6 / 1000 = 0.06 s. The max guards the division while the canvas has no
    // width.
    const auto tolerance = visibleSpan() * edgeTolerance (p.y) / std::max (1, getWidth());
    const auto range = displayedRange();
    // Must come before the mode is chosen, because it clears the mode and the offsets set below.
    // It also stores t as pressTime, where a new selection will start.
    resetGesture (t);

    if (loopBadgeContains (p))
    {
        dragMode = DragMode::LoopBadge;
    }
    else if (const auto marker = markerAt (p, model.markers()); marker && !deleteButtonContains (*marker, p))
    {
        dragMode = DragMode::DraggingMarker;
        draggedMarker = marker->id;
    }
    else if (noteBadgeAt (p, currentNotes()))
    {
        // The badge of a looped note sits on edge A; the hover shows it as a
        // button, so a press there is a click (a drag from it still selects).
        dragMode = DragMode::PendingClick;
    }
    else if (range.isValid() && std::abs (t - *range.a) < tolerance)
    {
        // Tested before edge B, so on a loop so short that both edges are in reach, the start is
        // the one caught.
        dragMode = DragMode::DraggingStart;
    }
    else if (range.isValid() && std::abs (t - *range.b) < tolerance)
    {
        dragMode = DragMode::DraggingEnd;
    }
    else if (range.isValid() && *range.a < t && t < *range.b && !e.mods.isAltDown())
    {
        // With Alt held the press falls through to PendingClick, which lets a new selection start
        // inside the loop.
        dragMode = DragMode::PendingMove;
        // Remembers where the loop was grabbed. For a loop from 10 to 14 s pressed at 11 s the
        // offset is 1 and the length 4; with the pointer at 20 s the loop then runs from 19 to 23
        // s.
        grabOffset = t - *range.a;
        loopLength = *range.b - *range.a;
    }
    else
    {
        dragMode = DragMode::PendingClick;
    }

    if (dragMode == DragMode::DraggingStart || dragMode == DragMode::DraggingEnd)
        setCursorKind (CursorKind::EdgeResize);
    else if (dragMode == DragMode::DraggingMarker)
        setCursorKind (CursorKind::Pointer);
}

void WaveformCanvas::mouseDrag (const juce::MouseEvent& e)
{
    if (panning)
    {
        // Passes on the distance since the last event, not since the press, so lastPanX must be
        // moved along each time.
        model.panView (e.position.x - lastPanX, getWidth());
        lastPanX = e.position.x;
        return;
    }

    if (dragMode == DragMode::None || e.mods.isRightButtonDown())
        return;

    const auto t = xToTime (e.position.x);
    // Horizontal travel alone, rounded to whole pixels: 4.4 px is still a click, 5 px starts a
    // drag, and a purely vertical move never does.
    const auto dx = juce::roundToInt (e.position.x - e.mouseDownPosition.x);
    const auto range = displayedRange();
    const auto duration = model.duration();

    switch (dragMode)
    {
        case DragMode::PendingClick:
            if (std::abs (dx) > dragThreshold)
            {
                dragMode = DragMode::Selecting;
                // The selection is anchored at the press, not where the threshold was crossed, so
                // the first few pixels are not lost.
                selectionAnchor = pressTime;
                model.updateSelectionDrag (selectionAnchor, t);
            }
            break;

        case DragMode::PendingMove:
            if (std::abs (dx) <= dragThreshold)
                break;
            // Falls through so that the event crossing the threshold already moves the loop.
            dragMode = DragMode::MovingLoop;
            setCursorKind (CursorKind::Grab);
            [[fallthrough]];

        case DragMode::MovingLoop:
        {
            auto a = t - grabOffset;
            // Keeps the whole loop on the track without changing its length: on a 60 s track a 10
            // s loop dragged to 55 s stops at 50 s. If the loop is longer than the track the upper
            // limit is negative, and the outer max brings the start back to 0.
            a = a < 0.0 ? 0.0 : std::max (0.0, std::min (duration - loopLength, a));
            model.updateSelectionDrag (a, a + loopLength);
            break;
        }

        case DragMode::Selecting:
            model.updateSelectionDrag (selectionAnchor, t);
            break;

        // The edges keep the shortest loop between them, and stay on the track.
        case DragMode::DraggingStart:
            if (range.b)
                model.updateSelectionDrag (std::max (0.0, std::min (t, *range.b - PlayerModel::loopMinimum)),
                                           *range.b);
            break;

        case DragMode::DraggingEnd:
            if (range.a)
            {
                auto b = std::max (t, *range.a + PlayerModel::loopMinimum);
                // With a duration of 0 the upper limit is skipped, as it would pull the end down
                // to 0.
                if (duration > 0.0)
                    b = std::min (b, duration);
                model.updateSelectionDrag (*range.a, b);
            }
            break;

        case DragMode::DraggingMarker:
            model.dragMarker (draggedMarker, t);
            break;

        case DragMode::LoopBadge:
        case DragMode::None:
            break;
    }
}

void WaveformCanvas::clickMarker (const Marker& marker, juce::Point<float> pressPoint,
                                  const juce::ModifierKeys& mods)
{
    // A click with Shift deletes the marker from its tab too, without aiming at the button.
    if (deleteButtonContains (marker, pressPoint) || mods.isShiftDown())
    {
        model.deleteMarker (marker.id);
        // The hover must not go on naming a marker that has just been deleted.
        hoveredMarker.reset();
        return;
    }

    model.seek (marker.time);
    if (model.playing)
        model.setPlayStart (marker.time);
}

// The press point decides which marker or note badge was hit, while the seek goes to the time at
// the release; the two can differ by the few pixels a click may travel.
void WaveformCanvas::clickAt (juce::Point<float> pressPoint, double releaseTime,
                              const juce::ModifierKeys& mods)
{
    if (const auto marker = markerAt (pressPoint, model.markers()))
    {
        clickMarker (*marker, pressPoint, mods);
        return;
    }

    if (const auto note = noteBadgeAt (pressPoint, currentNotes()))
    {
        model.playNote (*note);
        model.setNotesPanelVisible (true);
        return;
    }

    const auto range = displayedRange();
    // The end is exclusive, so a release exactly on B counts as outside and clears an enabled
    // loop. The loop also counts as missed if either end is unset.
    const auto inside = range.a && range.b && *range.a <= releaseTime && releaseTime < *range.b;
    if (model.loopEnabled && !inside)
        model.clearLoop();

    model.seek (releaseTime);
    if (model.playing)
        model.setPlayStart (releaseTime);
}

void WaveformCanvas::mouseUp (const juce::MouseEvent& e)
{
    if (panning)
    {
        panning = false;
        setCursorKind (CursorKind::Normal);
        return;
    }

    // The switch below treats mode None as a click, so without this return a right button's
    // release would seek.
    if (e.mods.isRightButtonDown())
        return;

    const auto t = xToTime (e.position.x);

    switch (dragMode)
    {
        case DragMode::None:
        case DragMode::PendingClick:
        case DragMode::PendingMove:
            clickAt (e.mouseDownPosition, t, e.mods);
            break;

        case DragMode::Selecting:
            model.finishSelectionDrag (true);
            break;

        case DragMode::DraggingStart:
        case DragMode::DraggingEnd:
        case DragMode::MovingLoop:
            model.finishSelectionDrag (false);
            break;

        case DragMode::DraggingMarker:
            if (model.markerDrag)
            {
                model.finishMarkerDrag();
            }
            else
            {
                // A copy of the list, so the marker handed to clickMarker stays valid while the
                // model deletes its own. It is looked up by ID, and if the marker has gone since
                // the press nothing happens.
                const auto markers = model.markers();
                const auto pressed =
                    std::find_if (markers.begin(), markers.end(),
                                  [this] (const Marker& m) { return m.id == draggedMarker; });
                if (pressed != markers.end())
                    clickMarker (*pressed, e.mouseDownPosition, e.mods);
            }
            break;

        case DragMode::LoopBadge:
            if (model.playing)
            {
                model.stopAndRewind();
            }
            else if (model.loopA)
            {
                model.seek (*model.loopA);
                // Asks for the playing state again after the seek, since the call toggles and
                // would stop playback that is already running.
                if (!model.playing)
                    model.togglePlayPause();
            }
            break;
    }

    // Comes after the switch, which still needs the mode and draggedMarker.
    resetGesture (0.0);

    const auto x = e.position.x;
    setCursorKind (isNearLoopEdge (x, 6.0f) ? CursorKind::EdgeResize
                   : isInsideRange (x)      ? CursorKind::Grab
                                            : CursorKind::Normal);
}

void WaveformCanvas::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || e.mods.isMiddleButtonDown())
        return;

    const auto p = e.position;
    // Marker tabs and badges answer clicks themselves, so two quick clicks on one must not zoom as
    // well.
    if (!markerAt (p, model.markers()) && !noteBadgeAt (p, currentNotes()) && !loopBadgeContains (p))
        model.toggleZoomToLoop();
}

void WaveformCanvas::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto width = getWidth();
    if (width <= 0)
        return;

    const auto scale = wheel.isSmooth ? 512.0 : 256.0;
    const auto dx = wheel.deltaX * scale;
    const auto dy = wheel.deltaY * scale;

    // The larger axis wins, so one event either pans or zooms; a tie zooms.
    if (std::abs (dx) > std::abs (dy))
    {
        model.panView (dx, width);
        return;
    }

    // Limits one event to half a step either way. A notched delta of 0.02 gives 0.05 * 5.12 =
    // 0.256, while 0.1 gives 1.28 and is cut to 0.5.
    const auto amount = std::clamp ((wheel.isSmooth ? 0.006 : 0.05) * dy, -0.5, 0.5);
    if (amount != 0.0)
        model.zoomView (amount, e.position.x / width);
}

// A factor of 1 means no change, hence the subtraction: 1.1 becomes a zoom amount of 0.1. As with
// the wheel, the pointer's position goes along as a fraction of the width.
void WaveformCanvas::mouseMagnify (const juce::MouseEvent& e, float scaleFactor)
{
    if (getWidth() > 0)
        model.zoomView (scaleFactor - 1.0, e.position.x / getWidth());
}
} // namespace tarnwick
