// The notes viewer's canvas and camera: painting sections and cards (from
// cached card images up to a zoom of 1.6), the 16 ms animation step, and the
// mouse: play, open, scrub, pan, zoom and the card menu.

#include "notes/NotesViewer.h"

#include "ui/Cursors.h"

#include "notes/NotesLook.h"
#include "sidebar/Menus.h"
#include "ui/Glyphs.h"
#include "ui/Theme.h"

#include <cmath>

namespace tarnwick
{
namespace
{
// Turns a fraction into an alpha byte, so 0.25 gives 64. The ends are clamped before the cast,
// because a value outside 0 to 255 would not fit the byte.
juce::uint8 alphaByte (float fraction)
{
    if (fraction <= 0.0f)
        return 0;
    if (fraction >= 1.0f)
        return 255;
    return (juce::uint8)juce::roundToInt (fraction * 255.0f);
}

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

/** The theme's font of the base height, scaled by the zoom. The theme keeps one
    font per height it is asked for, and a zoom takes any value. */
juce::Font zoomedFont (float baseHeight, int style, float zoom)
{
    return Theme::font (baseHeight, style).withHeight (baseHeight * zoom);
}
} // namespace

//==============================================================================
NotesViewer::Canvas::Canvas (NotesViewer& owner) : viewer (owner)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    setWantsKeyboardFocus (false);
}

NotesViewer::Canvas::~Canvas() = default;

float NotesViewer::Canvas::getZoom() const noexcept
{
    return viewer.zoom;
}

// Maps layout coordinates to canvas pixels: multiply by the zoom, then add the pan. With x = 100,
// zoom 1.5 and pan 20 the card's left edge is at 170. timerCallback repeats this sum for its
// partial repaint, so the two must change together.
juce::Rectangle<float> NotesViewer::Canvas::screenBounds (const Card& card) const
{
    const auto z = viewer.zoom;
    return {card.x * z + viewer.panX, card.y * z + viewer.panY, cardWidth * z, cardHeight * z};
}

// Follows the circle drawn by paintCard, with 3 px added on each side. That margin does not scale
// with the zoom, so the button stays easier to hit on a small card.
juce::Rectangle<float> NotesViewer::Canvas::playButtonZone (const Card& card) const
{
    const auto r = screenBounds (card);
    const auto z = viewer.zoom;
    return {r.getX() + 14.0f * z - 3.0f, r.getY() + 47.0f * z - 3.0f, 22.0f * z + 6.0f, 22.0f * z + 6.0f};
}

// Covers the bar drawn by paintCard: it starts 50 units in and ends 18 before the right edge,
// hence the 68. The 4 px of slack above and below is in screen pixels and does not shrink with the
// zoom.
juce::Rectangle<float> NotesViewer::Canvas::progressBarZone (const Card& card) const
{
    const auto r = screenBounds (card);
    const auto z = viewer.zoom;
    return {r.getX() + 50.0f * z, r.getY() + 47.0f * z - 4.0f, juce::jmax (0.0f, r.getWidth() - 68.0f * z),
            juce::jmax (0.0f, 22.0f * z + 8.0f)};
}

// The section is left out on purpose of the comparison: a note shown in several sections is
// current on all of its cards. With no current note the result is false.
bool NotesViewer::Canvas::isCurrent (const Card& card) const
{
    return viewer.model.currentTrackId == card.trackId && viewer.model.currentNoteId == card.note.id;
}

bool NotesViewer::Canvas::isPlaying (const Card& card) const
{
    return viewer.model.isNotePlaying (card.trackId, card.note.id);
}

juce::Colour NotesViewer::Canvas::backdrop() const
{
    return Theme::window().overlaidWith (Theme::surface().withAlpha ((juce::uint8)140));
}

// Searches backwards because later cards are painted over earlier ones, so the topmost card wins.
// It tests the target alpha, not the present one, so a card that is fading out stops reacting at
// once. The pointer leads into the viewer's list and must not be kept across a layout.
NotesViewer::Card* NotesViewer::Canvas::cardAt (juce::Point<float> point)
{
    for (auto it = viewer.cards.rbegin(); it != viewer.cards.rend(); ++it)
        if (it->targetAlpha > 0.5f && screenBounds (*it).contains (point))
            return &*it;
    return nullptr;
}

// Finds a card again from values remembered earlier, since a layout may have replaced the list in
// between. Returns null when no card has that note, track and section any more.
NotesViewer::Card* NotesViewer::Canvas::findCard (const CardIdentity& identity)
{
    for (auto& card : viewer.cards)
        if (card.note.id == identity.noteId && card.trackId == identity.trackId &&
            card.sectionKey == identity.sectionKey)
            return &card;
    return nullptr;
}

//==============================================================================
void NotesViewer::frameAll (bool animate)
{
    if (canvas->getWidth() <= 0 || canvas->getHeight() <= 0)
        return;

    // The layout on its way is the one to frame.
    if (layoutPending)
    {
        frameOnNextLayout = true;
        return;
    }

    frameOnNextLayout = false;
    if (sections.empty())
        return;

    // An empty rectangle is ignored by getUnion, so starting from one does not pull the origin
    // into the framed area.
    juce::Rectangle<float> all;
    for (const auto& section : sections)
        all = all.getUnion (section.getBounds());

    // The 60 is a margin of 30 on each side, and the 30 added to the pan below is its left and top
    // half.
    const auto w = (float)juce::jmax (0, canvas->getWidth() - 60);
    const auto h = (float)juce::jmax (0, canvas->getHeight() - 60);
    // The smaller ratio is the one at which both width and height fit. The lower limit can still
    // leave a very large layout wider than the view, but it stays centred.
    const auto z =
        juce::jlimit (minimumZoom, maximumFrameZoom, juce::jmin (h / all.getHeight(), w / all.getWidth()));

    targetZoom = z;
    // Puts the centre of the layout in the middle of the canvas. For a canvas 1060 wide, w is
    // 1000; with a centre at 800 and a zoom of 0.5 the pan is 500 + 30 - 400 = 130, and 800 * 0.5
    // + 130 = 530.
    targetPanX = w / 2.0f + 30.0f - all.getCentreX() * z;
    targetPanY = h / 2.0f + 30.0f - all.getCentreY() * z;

    if (!animate)
    {
        // Only a real zoom change restarts the quiet period. A jump that merely pans leaves the
        // card images valid, so they need not wait.
        if (zoom != targetZoom)
            lastZoomChangeMs = nowMs();
        zoom = targetZoom;
        panX = targetPanX;
        panY = targetPanY;
    }

    // Both paths need the timer: it eases the camera to its targets when animating, and it stops
    // itself once nothing is left to do.
    startTimer (16);
    canvas->repaint();
}

// Changes the zoom while the layout point under the given position stays there. With point 300,
// pan 100 and a zoom going from 1 to 1.12, the pan becomes 300 - 200 * 1.12 = 76, and layout x =
// 200 is still drawn at 300.
void NotesViewer::Canvas::zoomAbout (juce::Point<float> point, float factor)
{
    const auto newZoom = juce::jlimit (minimumZoom, maximumZoom, viewer.zoom * factor);
    // Taken from the limited zoom rather than the factor, so at a zoom limit the ratio is 1 and
    // the pan does not drift.
    const auto ratio = newZoom / viewer.zoom;

    viewer.panX = point.x - (point.x - viewer.panX) * ratio;
    viewer.panY = point.y - (point.y - viewer.panY) * ratio;
    viewer.zoom = newZoom;
    viewer.lastZoomChangeMs = nowMs();
    // The targets move along with the camera. Otherwise the next timer step would pull the view
    // back to where an earlier animation was heading.
    viewer.targetPanX = viewer.panX;
    viewer.targetPanY = viewer.panY;
    viewer.targetZoom = viewer.zoom;

    // A key zooms about the middle: the hover stays with the pointer.
    hoverUnderPointer();
    repaint();
}

// Places the camera at once and sets the targets to match, which also ends a running glide. The
// zoom is taken without limits and must be above zero, because zoomAbout divides by it.
void NotesViewer::setCamera (float newZoom, float newPanX, float newPanY)
{
    zoom = targetZoom = newZoom;
    panX = targetPanX = newPanX;
    panY = targetPanY = newPanY;
    lastZoomChangeMs = nowMs();
    canvas->repaint();
}

// One animation step. Cards, zoom and pan ease towards their targets first; the later stages,
// which re-make images and follow playback, are reached only when all of that is at rest. The
// timer stops when no stage has work left.
void NotesViewer::timerCallback()
{
    bool moving = false;

    for (auto& card : cards)
    {
        const auto dx = card.targetX - card.x, dy = card.targetY - card.y;
        // The distance is compared squared, so 0.25 means half a unit. Below that the card snaps
        // into place, since easing by a fraction of the rest would never quite arrive: 100 units
        // left become 82, then 67.24.
        if (dx * dx + dy * dy < 0.25f)
        {
            card.x = card.targetX;
            card.y = card.targetY;
        }
        else
        {
            card.x += (card.targetX - card.x) * 0.18f;
            card.y += (card.targetY - card.y) * 0.18f;
            moving = true;
        }

        if (std::abs (card.targetAlpha - card.alpha) < 0.002f)
        {
            // Landing on the exact target matters to paint, which re-makes a faded card's image
            // once its alpha has settled.
            card.alpha = card.targetAlpha;
        }
        else
        {
            card.alpha += (card.targetAlpha - card.alpha) * 0.25f;
            moving = true;
        }
    }

    const auto zoomBefore = zoom;
    if (std::abs (targetZoom - zoom) < 0.002f)
    {
        zoom = targetZoom;
    }
    else
    {
        zoom += (targetZoom - zoom) * 0.2f;
        moving = true;
    }
    // Stamps the time on each step that changes the zoom, which keeps paint from re-making images
    // that the next step would outdate.
    if (zoom != zoomBefore)
        lastZoomChangeMs = nowMs();

    // While the pan is still gliding the whole canvas moves, so the step ends here with a full
    // repaint.
    if (std::hypot (targetPanX - panX, targetPanY - panY) >= 0.5f)
    {
        panX += (targetPanX - panX) * 0.2f;
        panY += (targetPanY - panY) * 0.2f;
        canvas->hoverUnderPointer();
        canvas->repaint();
        return;
    }

    panX = targetPanX;
    panY = targetPanY;

    if (moving)
    {
        // The cards glide under a still pointer; its tooltip follows them.
        canvas->hoverUnderPointer();
        canvas->repaint();
        return;
    }

    // Waits until the zoom has been still long enough. The flag is cleared before the repaint
    // because paint sets it again when its budget runs out, so a large view is filled in batches,
    // one per timer step.
    if (imagesPending && nowMs() - lastZoomChangeMs >= zoomQuietMs)
    {
        imagesPending = false;
        canvas->repaint();
        return;
    }

    // At rest, only the cards of the current note need repainting, for their progress bar. A note
    // may have one in several sections, so the loop does not stop at the first match.
    if (model.notesViewerOpen && model.currentNoteId)
    {
        bool repainted = false;
        for (const auto& card : cards)
        {
            if (card.trackId != model.currentTrackId || card.note.id != *model.currentNoteId)
                continue;
            // The extra 4 px on each side takes in the antialiased outline. Repainting just this
            // area lets paint skip the cards outside the clip.
            const juce::Rectangle<float> area (card.x * zoom + panX - 4.0f, card.y * zoom + panY - 4.0f,
                                               juce::jmax (0.0f, cardWidth * zoom + 8.0f),
                                               juce::jmax (0.0f, cardHeight * zoom + 8.0f));
            canvas->repaint (area.getSmallestIntegerContainer());
            repainted = true;
        }
        // Playback keeps the timer alive. When paused, the step falls through after this one
        // repaint and the timer may stop.
        if (repainted && model.playing)
            return;
    }

    // Images still waiting for the quiet period keep the timer running, because no other event
    // would bring the repaint they need.
    if (!imagesPending)
        stopTimer();
}

//==============================================================================
void NotesViewer::Canvas::paint (juce::Graphics& g)
{
    g.fillAll (Theme::window());

    if (viewer.cards.empty())
    {
        g.setColour (Theme::mutedInk());
        g.setFont (Theme::font (11.0f, 0));
        g.drawFittedText (
            NotesLook::utf8 ("No notes yet.\nSelect a passage on the waveform, right-click \xe2\x86\x92 "
                             "Add Note,\nand give it tags to build your lick library."),
            {(getWidth() - 420) / 2, (getHeight() - 60) / 2, 420, 60}, juce::Justification::centred, 3);
        return;
    }

    const auto z = viewer.zoom;
    const auto clip = g.getClipBounds().toFloat();
    const auto sectionFill = backdrop();

    for (const auto& section : viewer.sections)
    {
        const juce::Rectangle<float> s (section.x * z + viewer.panX, section.y * z + viewer.panY,
                                        section.width * z, section.height * z);
        if (s.isEmpty() || !s.intersects (clip))
            continue;

        // The surface at alpha 140 over the plain background, filled opaque.
        g.setColour (sectionFill);
        g.fillRoundedRectangle (s, 10.0f * z);
        g.setColour (Theme::border().withAlpha ((juce::uint8)204));
        g.drawRoundedRectangle (s.getX() + 0.5f, s.getY() + 0.5f, juce::jmax (0.0f, s.getWidth() - 1.0f),
                                juce::jmax (0.0f, s.getHeight() - 1.0f), 10.0f * z, 1.0f);

        // left and room act as a cursor over the header row: what is placed from the left moves
        // one and shrinks the other. At zoom 1 the row starts 16 in and loses 32 in width.
        auto left = s.getX() + 16.0f * z;
        const auto top = s.getY() + 8.0f * z;
        auto room = s.getWidth() - 32.0f * z;
        const auto height = 20.0f * z;

        g.setColour (Theme::mutedInk());
        g.setFont (zoomedFont (12.0f, 0, z));
        // Drawn before the dot takes its share, so the count is right-aligned to the full row. The
        // label below gives up 40 units to stay clear of it.
        g.drawText (juce::String (section.count),
                    juce::Rectangle<float> (left, top, juce::jmax (0.0f, room), height),
                    juce::Justification::centredRight, false);

        // A negative index means the section has no colour, and the label then starts at the
        // margin. With a dot it starts at 16 + 12 + 7 = 35 units.
        if (section.colourIndex >= 0)
        {
            const auto d = 12.0f * z;
            const auto taken = juce::jmin (juce::jmax (0.0f, room), d);
            auto dotColour = Theme::noteFill (section.colourIndex);
            dotColour = dotColour.withSaturation (juce::jmin (1.0f, dotColour.getSaturation() * 1.5f));
            g.setColour (dotColour);
            g.fillEllipse (left - (d - taken) / 2.0f, top + (height - d) / 2.0f, d, d);
            room -= taken;
            const auto gap = juce::jmin (juce::jmax (0.0f, room), 7.0f * z);
            left += taken + gap;
            room -= gap;
        }

        g.setColour (Theme::ink());
        g.setFont (zoomedFont (15.0f, 2, z));
        g.drawText (section.label,
                    juce::Rectangle<float> (left, top, juce::jmax (0.0f, room - 40.0f * z), height),
                    juce::Justification::centredLeft, true);
    }

    // Images are made in physical pixels, so the display's scale is part of what decides whether
    // one still fits.
    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto zoomingNow = nowMs() - viewer.lastZoomChangeMs < zoomQuietMs;
    const auto dark = Theme::isDark();
    // Limits how many images one paint may make, so that a view full of new cards does not stall
    // the message thread.
    int budget = imagesPerPaint;
    bool pending = false;

    const auto bounds = getLocalBounds().toFloat();
    // Half a view more on each side. Cards beyond it give up their images to save memory, while
    // those just outside keep theirs for a short pan back.
    const auto nearby = bounds.expanded (bounds.getWidth() / 2.0f, bounds.getHeight() / 2.0f);
    const auto fadeColour = backdrop();

    for (auto& card : viewer.cards)
    {
        const auto r = screenBounds (card);
        if (!r.intersects (nearby))
        {
            card.image = {};
            continue;
        }
        if (!r.intersects (clip) || card.alpha <= 0.01f)
            continue;

        const auto hovered = hoverKeyMatches (card);
        // These cards are drawn directly. The hovered and current ones look different from their
        // images, and the current one changes with the playback position; above the zoom limit the
        // images would grow large.
        if (z > imageCacheZoomLimit || hovered || isCurrent (card))
        {
            paintCard (g, card, r, card.alpha);
            continue;
        }

        // An image has the card's alpha baked in. During a fade it is kept as it is and only
        // covered further down; a new one is due when the alpha has settled.
        const auto atRest = std::abs (card.alpha - card.targetAlpha) < 0.002f;
        const auto stale = !card.image.isValid() || card.imageZoom != z || card.imageDark != dark ||
                           card.imageScale != scale || (atRest && card.imageAlpha != card.alpha);
        if (stale)
        {
            if (!zoomingNow && budget > 0)
            {
                renderCardImage (card, r, scale);
                --budget;
            }
            else
            {
                pending = true;
            }
        }

        // With no image at all, not even an old one to stretch, the card is painted directly so
        // that it does not go missing.
        if (!card.image.isValid())
        {
            paintCard (g, card, r, card.alpha);
            continue;
        }

        // Rounds to whole physical pixels, so the image is copied without resampling and its text
        // stays sharp. At scale 2, x = 10.3 becomes 21 / 2 = 10.5.
        const auto x = (float)juce::roundToInt (scale * r.getX()) / scale;
        const auto y = (float)juce::roundToInt (scale * r.getY()) / scale;
        // Images are drawn with the opacity of the current colour, which the fade cover of the
        // card before may have left below 1.
        g.setOpacity (1.0f);
        if (card.imageZoom != z || card.imageScale != scale)
        {
            // A stale image, kept while the zoom moves: stretched over the card's new place.
            g.drawImageTransformed (
                card.image, juce::AffineTransform::scale (r.getWidth() / (float)card.image.getWidth(),
                                                          r.getHeight() / (float)card.image.getHeight())
                                .translated (x, y));
        }
        else if (scale == 1.0f)
        {
            g.drawImageAt (card.image, (int)x, (int)y);
        }
        else
        {
            // The image is larger than the card by the display scale, so it is drawn at the
            // inverse to land one image pixel on one physical pixel.
            g.drawImageTransformed (card.image,
                                    juce::AffineTransform::scale (1.0f / scale).translated (x, y));
        }

        // Fades by laying the backdrop over the image. An image made at alpha 1 for a card now at
        // 0.25 gets a cover of 0.75. The division cannot meet zero, since the image's alpha is
        // above the card's here. A card growing brighter keeps its dimmer image until it is at
        // rest.
        if (card.imageAlpha - card.alpha > 0.001f)
        {
            g.setColour (fadeColour.withAlpha (alphaByte (1.0f - card.alpha / card.imageAlpha)));
            g.fillRect (x, y, r.getWidth(), r.getHeight());
        }
    }

    // A zoom by key or wheel starts no animation: the timer's step makes the
    // repaint that re-makes these images once the zoom has been still long enough.
    if (pending)
    {
        viewer.imagesPending = true;
        if (!viewer.isTimerRunning())
            viewer.startTimer (16);
    }
}

void NotesViewer::Canvas::renderCardImage (Card& card, juce::Rectangle<float> bounds, float scale)
{
    // Cards stand on their section, whose colour is the backdrop: an opaque image
    // on the backdrop looks the same and is copied rather than blended.
    juce::Image image (juce::Image::RGB, juce::jmax (1, (int)std::ceil (bounds.getWidth() * scale)),
                       juce::jmax (1, (int)std::ceil (bounds.getHeight() * scale)), false,
                       juce::NativeImageType());
    {
        juce::Graphics g (image);
        g.fillAll (backdrop());
        g.addTransform (juce::AffineTransform::scale (scale));
        const juce::Rectangle<float> area (0.0f, 0.0f, bounds.getWidth(), bounds.getHeight());
        // Painted at full strength and then covered with the backdrop. Fading each layer by itself
        // would let the lower ones show through the upper ones.
        paintCard (g, card, area, 1.0f);

        if (card.alpha < 0.999f)
        {
            g.setColour (backdrop().withAlpha (alphaByte (1.0f - card.alpha)));
            g.fillRoundedRectangle (area, 7.0f * viewer.zoom);
        }
    }

    // Stores, beside the image, the values it was made with. paint compares them to find stale
    // images, so anything new that changes the look of a resting card must be stored and compared
    // too.
    card.image = image;
    card.imageAlpha = card.alpha;
    card.imageZoom = viewer.zoom;
    card.imageDark = Theme::isDark();
    card.imageScale = scale;
}

// Draws a card into the given bounds, which are either its place on the canvas or an image's own
// area starting at zero. Positions must therefore come from the bounds and not from the card. The
// last argument multiplies the alpha of the colours used.
void NotesViewer::Canvas::paintCard (juce::Graphics& g, const Card& card, juce::Rectangle<float> bounds,
                                     float a)
{
    const auto z = viewer.zoom;
    const auto hovered = hoverKeyMatches (card);
    const auto current = isCurrent (card);
    const auto playing = current && isPlaying (card);
    const auto noteColour = Theme::noteFill (card.note.colorLabel);

    const auto base = hovered ? Theme::surfaceHover() : Theme::surface();
    // Mixes the note's colour into the surface, more strongly for hover and most for playback. The
    // text colours are derived from the result, so they stay readable on any label colour.
    const auto background = base.interpolatedWith (noteColour, playing ? 0.5f : hovered ? 0.35f : 0.22f);
    const auto text = Theme::contrastingText (background);
    const auto subText = Theme::textOnSwatch (background);
    const auto faded = [a] (juce::Colour c) { return c.withMultipliedAlpha (a); };

    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth();

    g.setColour (faded (background));
    g.fillRoundedRectangle (bounds, 7.0f * z);
    if (playing)
    {
        g.setColour (faded (NotesLook::accent()));
        g.drawRoundedRectangle (bounds.reduced (1.0f), 7.0f * z, 2.0f);
    }
    else
    {
        g.setColour (faded (hovered ? subText : Theme::border()));
        g.drawRoundedRectangle (bounds.reduced (0.5f), 7.0f * z, 1.0f);
    }

    g.setColour (faded (text));
    g.setFont (zoomedFont (14.0f, 2, z));
    g.drawText (card.note.name,
                juce::Rectangle<float> (x + 14.0f * z, y + 9.0f * z, w - 26.0f * z, 18.0f * z),
                juce::Justification::centredLeft, true);

    auto second = card.trackTitle;
    if (card.trackSoloist.isNotEmpty())
        second << NotesLook::utf8 (" \xc2\xb7 ") << card.trackSoloist;
    g.setColour (faded (subText));
    g.setFont (zoomedFont (11.0f, 0, z));
    g.drawText (second, juce::Rectangle<float> (x + 14.0f * z, y + 28.0f * z, w - 26.0f * z, 14.0f * z),
                juce::Justification::centredLeft, true);

    const juce::Rectangle<float> circle (x + 14.0f * z, y + 47.0f * z, 22.0f * z, 22.0f * z);
    const auto circleColour =
        playing ? NotesLook::accent() : text.withMultipliedAlpha (hovered ? 0.85f : 0.72f);
    g.setColour (faded (circleColour));
    g.fillEllipse (circle);
    // The circle is translucent unless playing, so the glyph's contrast is worked out against the
    // circle as it appears over the card.
    drawGlyph (g, playing ? GlyphKind::Stop : GlyphKind::Play, circle.reduced (circle.getWidth() * 0.3f),
               faded (Theme::contrastingText (background.overlaidWith (circleColour))), 1.0f);

    const auto barLeft = x + 50.0f * z;
    const auto barRight = x + w - 18.0f * z;
    const auto centre = y + 58.0f * z;
    // A floor in pixels keeps the bar visible when zoomed out: at zoom 0.5 it would be 1 px and is
    // drawn 1.5 px thick. The knob has a floor of 8 px for the same reason.
    const auto t = juce::jmax (1.5f, 2.0f * z);
    float fraction = 0.0f;
    // The test for a proper range also prevents a division by zero. For a note from 10 to 14 at
    // position 11 the fraction is 0.25; cards of other notes show the knob at the left.
    if (current && card.note.a < card.note.b)
        fraction = (float)juce::jlimit (0.0, 1.0,
                                        (viewer.model.position - card.note.a) / (card.note.b - card.note.a));
    const auto knobX = barLeft + fraction * (barRight - barLeft);

    // The two parts of the bar meet at the knob instead of overlapping, because the translucent
    // one would otherwise tint the other.
    g.setColour (faded (subText.withAlpha ((juce::uint8)140)));
    g.fillRect (juce::Rectangle<float> (knobX, centre - t / 2.0f, barRight - knobX, t));
    g.setColour (faded (text));
    g.fillRect (juce::Rectangle<float> (barLeft, centre - t / 2.0f, knobX - barLeft, t));

    const auto k = juce::jmax (8.0f, 13.0f * z);
    const auto knob = juce::Rectangle<float> (k, k).withCentre ({knobX, centre});
    g.setColour (faded (background));
    g.fillEllipse (knob);
    g.setColour (faded (text));
    g.drawEllipse (knob.reduced (0.75f), 1.5f);
    g.fillEllipse (juce::Rectangle<float> (0.3f * k, 0.3f * k).withCentre ({knobX, centre}));
}

//==============================================================================
bool NotesViewer::Canvas::hoverKeyMatches (const Card& card) const
{
    // Unlike isCurrent this includes the section, so only the card under the pointer lights up and
    // not the same note's card elsewhere.
    return hovered && hovered->noteId == card.note.id && hovered->sectionKey == card.sectionKey;
}

// Matches the hover state, tooltip and cursor to the card at the point. The timer calls this
// during a glide, so an unchanged key returns early, without a repaint or a new tooltip.
void NotesViewer::Canvas::updateHover (juce::Point<float> point)
{
    const auto* card = cardAt (point);
    const auto key = card != nullptr ? cardKey (*card) : juce::String();
    if (key == hoverKey)
        return;

    hoverKey = key;
    if (card != nullptr)
    {
        hovered = CardIdentity{card->trackId, card->note.id, card->sectionKey};
        auto tip = PlayerModel::formatTimeTenths (card->note.a) + NotesLook::utf8 (" \xe2\x86\x92 ") +
                   PlayerModel::formatTimeTenths (card->note.b);
        if (!card->note.tags.empty())
        {
            juce::StringArray tags;
            for (const auto& tag : card->note.tags)
                tags.add (tag);
            tip << "\n" << tags.joinIntoString (", ");
        }
        tip << "\nClick to play, double-click to open";
        setTooltip (tip);
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }
    else
    {
        hovered.reset();
        setTooltip ({});
        setMouseCursor (juce::MouseCursor::NormalCursor);
    }
    repaint();
}

// Checks the hover again when the cards or the camera moved but the mouse did not. The last
// position is kept from mouseMove until mouseExit; without one, any hover left over is cleared.
void NotesViewer::Canvas::hoverUnderPointer()
{
    if (pointer)
    {
        updateHover (*pointer);
        return;
    }

    if (hoverKey.isEmpty())
        return;
    hoverKey.clear();
    hovered.reset();
    // Left in place, the tooltip would show again over a card the search has dimmed.
    setTooltip ({});
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void NotesViewer::Canvas::mouseMove (const juce::MouseEvent& e)
{
    pointer = e.position;
    updateHover (e.position);
}

void NotesViewer::Canvas::mouseExit (const juce::MouseEvent&)
{
    pointer.reset();
    hoverUnderPointer();
}

void NotesViewer::Canvas::mouseDown (const juce::MouseEvent& e)
{
    // Clears what is left of the last gesture. The press position becomes the anchor from which
    // mouseDrag measures its first pan step.
    panning = false;
    scrubTarget.reset();
    lastMouse = e.position;

    // Tested before the left button, because on macOS a Ctrl-click is a left click that asks for
    // the menu.
    if (e.mods.isPopupMenu())
    {
        if (auto* card = cardAt (e.position))
            showCardMenu (*card);
        return;
    }

    if (e.mods.isLeftButtonDown())
    {
        if (auto* card = cardAt (e.position);
            card != nullptr && progressBarZone (*card).contains (e.position))
        {
            // Remembers the card by its values and not by pointer: scrubbing calls into the model,
            // and the card list may be rebuilt before the next drag event.
            scrubTarget = CardIdentity{card->trackId, card->note.id, card->sectionKey};
            scrubTo (*card, e.position.x);
            return;
        }
    }

    // The middle button pans from the press on, while a left drag must first pass the distance
    // test in mouseDrag.
    if (e.mods.isMiddleButtonDown())
    {
        panning = true;
        setMouseCursor (draggingHandCursor());
    }
}

void NotesViewer::Canvas::mouseDrag (const juce::MouseEvent& e)
{
    // A scrub owns the whole drag. If its card has gone, the movement is ignored rather than
    // turned into a pan.
    if (scrubTarget)
    {
        if (auto* card = findCard (*scrubTarget))
            scrubTo (*card, e.position.x);
        return;
    }

    // Up to 3 px of movement still counts as a click. The anchor stays at the press until panning
    // starts, so the first step makes up for that distance.
    if (!panning && e.getDistanceFromDragStart() > 3)
    {
        panning = true;
        setMouseCursor (draggingHandCursor());
    }

    if (panning)
    {
        viewer.panX += e.position.x - lastMouse.x;
        viewer.panY += e.position.y - lastMouse.y;
        viewer.targetPanX = viewer.panX;
        viewer.targetPanY = viewer.panY;
        lastMouse = e.position;
        repaint();
    }
}

void NotesViewer::Canvas::mouseUp (const juce::MouseEvent& e)
{
    // The press has already moved the playback position, so releasing must not count as a click on
    // the card as well.
    if (scrubTarget)
    {
        scrubTarget.reset();
        return;
    }

    const auto wasPanning = panning;
    panning = false;
    setMouseCursor (hoverKey.isEmpty() ? juce::MouseCursor::NormalCursor
                                       : juce::MouseCursor::PointingHandCursor);
    // The second release of a double-click is left out here, or it would act on playback again
    // just as mouseDoubleClick opens the note.
    if (wasPanning || e.mods.isRightButtonDown() || e.mods.isPopupMenu() || e.getNumberOfClicks() >= 2)
        return;

    auto* card = cardAt (e.position);
    if (card == nullptr)
        return;

    // Only the button of a playing card toggles playback; a click elsewhere on the card asks the
    // model to play its note.
    if (playButtonZone (*card).contains (e.position) && isPlaying (*card))
        viewer.model.togglePlayPause();
    else
        viewer.model.playNoteOfTrack (card->trackId, card->note.id);

    // The timer may have stopped while nothing moved, and it is what repaints the progress bar.
    viewer.startTimer (16);
}

void NotesViewer::Canvas::mouseDoubleClick (const juce::MouseEvent& e)
{
    auto* card = cardAt (e.position);
    // Double-clicks on the bar are left out, since presses there are scrubs.
    if (card == nullptr || progressBarZone (*card).contains (e.position))
        return;

    // Copied first, because the model calls below may lead to a new layout and leave the card
    // pointer dangling.
    const auto trackId = card->trackId;
    const auto note = card->note;
    viewer.model.setNotesPanelVisible (true);
    viewer.model.openNoteInPlayer (trackId, note);
}

void NotesViewer::Canvas::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Smooth scrolling, as from a trackpad, pans the view; with Ctrl held, or from a notched
    // wheel, it zooms.
    if (wheel.isSmooth && !e.mods.isCtrlDown())
    {
        viewer.panX += wheel.deltaX * 512.0f;
        viewer.panY += wheel.deltaY * 512.0f;
        viewer.targetPanX = viewer.panX;
        viewer.targetPanY = viewer.panY;
        repaint();
        return;
    }

    // A power of the step count makes equal steps up and down cancel out, short of the limits. A
    // notched delta of 0.1 is 2.56 steps, a factor of about 1.34; a smooth one counts a step per
    // 12 px of scrolling.
    const auto steps = wheel.isSmooth ? wheel.deltaY * 512.0f / 12.0f : wheel.deltaY * 25.6f;
    zoomAbout (e.position, std::pow (1.12f, steps));
}

void NotesViewer::Canvas::mouseMagnify (const juce::MouseEvent& e, float scaleFactor)
{
    zoomAbout (e.position, scaleFactor);
}

//==============================================================================
void NotesViewer::Canvas::scrubTo (const Card& card, float mouseX)
{
    const auto r = screenBounds (card);
    const auto z = viewer.zoom;
    const auto barLeft = r.getX() + 50.0f * z;
    // At least 1, so the division below holds on a very small card. With a bar from 100 to 300 and
    // the mouse at 150 the fraction is 0.25, which in a note from 10 to 14 seeks to 11.
    const auto barWidth = juce::jmax (1.0f, r.getWidth() - 68.0f * z);
    const auto fraction = juce::jlimit (0.0, 1.0, (double)((mouseX - barLeft) / barWidth));

    // Copies: playing a note of another track may rebuild nothing, but the card
    // is the viewer's and stays valid only until the next layout.
    const auto trackId = card.trackId;
    const auto note = card.note;
    auto& model = viewer.model;

    // The note is made current before seeking, because the time worked out below belongs to this
    // card's track.
    if (!isCurrent (card))
        model.playNoteOfTrack (trackId, note.id);
    model.seek (note.a + (note.b - note.a) * fraction);
    // While playing, the play start is given as the beginning of the note, not the time scrubbed
    // to.
    if (model.playing)
        model.setPlayStart (note.a);

    viewer.startTimer (16);
    repaint();
}

// Builds the menu without keeping the card: the actions run later, when a layout may have replaced
// it, so they capture copies of the id and note. The model is held by pointer and must outlive the
// menu. Stop or Play is chosen from the state at opening.
juce::PopupMenu NotesViewer::Canvas::buildCardMenu (const Card& card)
{
    auto* m = &viewer.model;
    const auto trackId = card.trackId;
    const auto note = card.note;
    const auto playing = isPlaying (card);

    juce::PopupMenu menu;
    Menus::addSwatchRow (menu, note.colorLabel, juce::Colour (0xffffe75c),
                         [m, trackId, noteId = note.id] (int colour)
                         {
                             // The colour call is given a note but no track, so the card's track
                             // is selected first. Editing, deleting and saving as a track keep the
                             // same order.
                             m->selectTrackIfNotCurrent (trackId);
                             m->setNoteColorLabel (colour, noteId);
                         });
    menu.addSeparator();
    if (playing)
        menu.addItem ("Stop", [m] { m->togglePlayPause(); });
    else
        menu.addItem ("Play", [m, trackId, noteId = note.id] { m->playNoteOfTrack (trackId, noteId); });
    menu.addItem ("Open in Player",
                  [m, trackId, note]
                  {
                      m->setNotesPanelVisible (true);
                      m->openNoteInPlayer (trackId, note);
                  });
    menu.addSeparator();
    menu.addItem (NotesLook::utf8 ("Edit Note\xe2\x80\xa6"),
                  [m, trackId, note]
                  {
                      m->selectTrackIfNotCurrent (trackId);
                      m->requestEditNote (note);
                  });
    menu.addItem (NotesLook::utf8 ("Edit Track Info\xe2\x80\xa6"),
                  [m, trackId]
                  {
                      // Looked up when the item is chosen, not when the menu opens, so a track
                      // removed in between makes this do nothing. The request gets its own copy of
                      // the track.
                      if (const auto* track = m->store->findTrack (trackId))
                          m->requestEditTrackInfo (Track (*track));
                  });
    menu.addItem (NotesLook::utf8 ("Save as New Track\xe2\x80\xa6"),
                  [m, trackId, note]
                  {
                      m->selectTrackIfNotCurrent (trackId);
                      m->makeTrackFromSelection (note.a, note.b);
                  });
    menu.addSeparator();
    menu.addItem (NotesLook::utf8 ("Delete\xe2\x80\xa6"),
                  [m, trackId, note]
                  {
                      m->selectTrackIfNotCurrent (trackId);
                      m->requestDeleteNote (note);
                  });
    return menu;
}

void NotesViewer::Canvas::showCardMenu (const Card& card)
{
    // Returns at once while the menu is still open, so callers must not expect a choice to have
    // been made.
    buildCardMenu (card).showMenuAsync (Menus::optionsAtMouse());
}
} // namespace tarnwick
