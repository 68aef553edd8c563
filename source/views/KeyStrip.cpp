/*
 * Lays out a fixed row of piano keys, draws the part the scroll offset leaves in view and turns
 * mouse gestures into tones or scrolling. Painting and hit testing both start from the same key
 * list in content coordinates and apply the model's offset themselves, so they must agree on its
 * sign. A press starts a tone, and the drag then either changes its level or, once it goes
 * sideways, ends it and scrolls. New offsets go to the model, and the strip repaints when a state
 * change shows that the offset differs from the painted one.
 */
#include "views/KeyStrip.h"

#include "ui/Cursors.h"

#include "ui/Theme.h"

#include <array>
#include <cmath>

namespace tarnwick
{
namespace
{
constexpr int whiteKeyCount = 49;
constexpr float blackKeyWidth = 16.64f;
constexpr float blackKeyHeight = 46.0f;
constexpr float cornerSize = 3.0f;

// Semitones above C for the white keys of an octave, indexed by the white key's place from C to B.
constexpr std::array<int, 7> whiteOffsets{0, 2, 4, 5, 7, 9, 11};
// Black keys sit after white keys 0, 1, 3, 4 and 5 of each octave; -1 marks the gaps.
constexpr std::array<int, 7> blackOffsets{1, 3, -1, 6, 8, 10, -1};

// Pixels of sideways travel before a held key turns into a scroll.
constexpr int scrollThreshold = 6;
// Upward travel that raises the tone's level by 1.
constexpr double pixelsPerLevel = 220.0;

// Rounds the two bottom corners only, leaving the top edge square.
juce::Path keyShape (float x, float y, float width, float height)
{
    juce::Path shape;
    shape.addRoundedRectangle (x, y, width, height, cornerSize, cornerSize, false, false, true, true);
    return shape;
}
} // namespace

juce::String noteName (int note)
{
    static const std::array<const char*, 12> names{"C",  "C♯", "D",  "E♭", "E",  "F",
                                                   "F♯", "G",  "A♭", "A",  "B♭", "B"};
    // Adding 12 before the second remainder keeps the index within 0 to 11 for negative notes too.
    // For 107, the remainder 11 picks B and 107 / 12 - 1 gives octave 7. The names hold non-ASCII
    // accidentals, hence the UTF-8 conversion.
    return juce::String::fromUTF8 (names[(size_t)(((note % 12) + 12) % 12)]) + juce::String (note / 12 - 1);
}

//==============================================================================
KeyStrip::KeyStrip (PlayerModel& playerModel) : model (playerModel)
{
    model.addListener (this);
}

KeyStrip::~KeyStrip()
{
    model.removeListener (this);

    // A strip destroyed in mid-press gets no mouse-up, so the tone has to be ended here.
    if (heldNote)
        model.silenceTone();
}

std::vector<KeyStrip::Key> KeyStrip::layoutKeys()
{
    std::vector<Key> keys;
    keys.reserve (84);

    for (int i = 0; i < whiteKeyCount; ++i)
    {
        Key key;
        // White key 10 is the fourth key of the second octave: 24 + 12 * 1 + 5 = 41, which is F2,
        // at x = 260.
        key.note = lowestNote + 12 * (i / 7) + whiteOffsets[(size_t)(i % 7)];
        key.x = whiteKeyWidth * (float)i;
        key.width = whiteKeyWidth;
        key.height = whiteKeyHeight;
        if (i % 7 == 0)
            key.label = "C" + juce::String (i / 7 + 1);
        keys.push_back (key);
    }

    for (int j = 0; j < whiteKeyCount; ++j)
    {
        const auto offset = blackOffsets[(size_t)(j % 7)];
        if (offset < 0)
            continue;

        Key key;
        key.note = lowestNote + 12 * (j / 7) + offset;
        key.isBlack = true;
        // Centres the black key on the boundary between white keys j and j + 1. For j = 0 that
        // boundary is 26, so the key spans 17.68 to 34.32.
        key.x = whiteKeyWidth * (float)(j + 1) - blackKeyWidth / 2.0f;
        key.width = blackKeyWidth;
        key.height = blackKeyHeight;
        keys.push_back (key);
    }

    return keys;
}

double KeyStrip::pitchToX (double pitch)
{
    // An octave is seven white keys wide, so each semitone advances 7 / 12 of a key, and the last
    // term moves from a key's left edge to its middle. Pitch 60 gives 36 * 7 / 12 = 21 keys, so
    // 546 + 13 = 559.
    return (pitch - lowestNote) * 7.0 / 12.0 * whiteKeyWidth + whiteKeyWidth / 2.0;
}

std::optional<KeyStrip::Key> KeyStrip::keyAt (juce::Point<float> point) const
{
    // Keys are laid out unscrolled, so the offset is added here, the reverse of the subtraction in
    // drawKey.
    const auto x = point.x + (float)model.keyStripScroll;
    const auto y = point.y;
    const auto keys = layoutKeys();

    auto contains = [x, y] (const Key& key)
    { return key.x <= x && x < key.x + key.width && key.y <= y && y < key.y + key.height; };

    // Black keys overlap the upper part of the white ones, so they must be tested first or a press
    // on one would sound its white neighbour. The half-open bounds give a shared edge to a single
    // white key.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        if (it->isBlack && contains (*it))
            return *it;

    for (const auto& key : keys)
        if (!key.isBlack && contains (key))
            return key;

    return std::nullopt;
}

double KeyStrip::heatOf (int note) const
{
    if (!model.heatmapEnabled || !model.displayedProfile)
        return 0.0;

    const auto& strengths = model.displayedProfile->strengthByNote;
    const auto found = strengths.find (note);
    return found != strengths.end() ? found->second : 0.0;
}

void KeyStrip::drawKey (juce::Graphics& g, const Key& key, double scroll) const
{
    const auto left = key.x - (float)scroll;
    const auto shape = keyShape (left, key.y, key.width, key.height);

    g.setColour (heldNote == key.note ? Theme::surfaceActive()
                 : key.isBlack        ? Theme::ink()
                                      : Theme::surface());
    g.fillPath (shape);

    // The heat is a translucent layer over the base fill, so a held key keeps its own colour
    // underneath. Strengths up to 0.001 draw neither tint nor dot.
    if (const auto heat = heatOf (key.note); heat > 0.001)
    {
        const auto overlay = Theme::accentRedWeighted (heat);
        g.setColour (
            overlay.withAlpha ((juce::uint8)std::min (255, juce::roundToInt (overlay.getAlpha() * 0.85))));
        g.fillPath (shape);

        // The dot grows with the strength itself; only the alphas are clamped.
        const auto diameter = (float)(4.0 + 9.0 * heat);
        // The larger gap on white keys keeps the dot above the label at the foot of the C keys.
        const auto bottomGap = key.isBlack ? 5.0f : 15.0f;
        g.setColour (Theme::accentRed (heat));
        g.fillEllipse (left + key.width / 2.0f - diameter / 2.0f, key.y + key.height - bottomGap - diameter,
                       diameter, diameter);
    }

    g.setColour (key.isBlack ? Theme::ink() : Theme::border());
    // Insetting by half a pixel keeps the 1 px stroke inside the key's bounds.
    g.strokePath (keyShape (left + 0.5f, key.y + 0.5f, key.width - 1.0f, key.height - 1.0f),
                  juce::PathStrokeType (1.0f));

    if (key.label.isNotEmpty())
    {
        g.setColour (Theme::mutedInk());
        g.setFont (Theme::font (8.0f, 0));
        g.drawText (key.label,
                    juce::Rectangle<float> (left, key.y, key.width, std::max (key.height - 3.0f, 0.0f)),
                    juce::Justification::centredBottom, false);
    }
}

//==============================================================================
void KeyStrip::paint (juce::Graphics& g)
{
    const auto scroll = model.keyStripScroll;
    // Recorded so that stateChanged can tell whether the offset has moved since this paint.
    paintedScroll = scroll;

    const auto keys = layoutKeys();
    const auto visibleLeft = (float)scroll;
    const auto visibleRight = visibleLeft + (float)getWidth();
    auto isVisible = [&] (const Key& key) { return key.x + key.width > visibleLeft && key.x < visibleRight; };

    // White keys first, so the black keys lie on top.
    for (const auto& key : keys)
        if (!key.isBlack && isVisible (key))
            drawKey (g, key, scroll);

    for (const auto& key : keys)
        if (key.isBlack && isVisible (key))
            drawKey (g, key, scroll);
}

void KeyStrip::resized()
{
    const auto width = (double)getWidth();
    // The model gets the new extent before any centring, which sets an offset that depends on this
    // width.
    model.setKeyStripExtent (contentWidth, width);

    // Only the first layout with a real width centres on middle C; later resizes leave the user's
    // position alone. At 400 px wide the requested offset is 559 - 200 = 359.
    if (!centredOnce && width > 0.0)
    {
        centredOnce = true;
        keyStripCentreRequested (60.0);
    }
}

void KeyStrip::keyStripCentreRequested (double pitch)
{
    // Before the first layout there is no middle to bring the pitch to.
    if (getWidth() > 0)
        model.setKeyStripScroll (pitchToX (pitch) - 0.5 * getWidth());
}

void KeyStrip::stateChanged()
{
    // Heat changes are not noticed here; PianoKeyboard::refresh repaints the strip for those.
    if (model.keyStripScroll != paintedScroll)
        repaint();
}

//==============================================================================
void KeyStrip::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isMiddleButtonDown())
    {
        panning = true;
        lastPanX = e.position.x;
        setMouseCursor (draggingHandCursor());
        return;
    }

    if (e.mods.isRightButtonDown())
        return;

    dragScrolling = false;

    if (const auto key = keyAt (e.position))
    {
        heldNote = key->note;
        // Read before the tone starts, as the base from which mouseDrag works out the level.
        levelAtPress = model.toneLevel();
        model.playTone (key->note);
        repaint();
    }
}

void KeyStrip::mouseDrag (const juce::MouseEvent& e)
{
    if (panning)
    {
        // Panning works by steps, so lastPanX must be updated after each one or earlier travel
        // would be counted again.
        model.setKeyStripScroll (model.keyStripScroll - (double)(e.position.x - lastPanX));
        lastPanX = e.position.x;
        return;
    }

    const auto offset = e.getOffsetFromDragStart();
    const auto dx = offset.x;
    const auto dy = offset.y;

    // Scrolling starts only past 6 px and when the travel is more sideways than vertical, so a
    // shaky vertical drag still changes the level. Once started, it lasts until the button is
    // released.
    if (!dragScrolling && std::abs (dx) > scrollThreshold && std::abs (dx) > std::abs (dy))
    {
        releaseHeldNote();
        // Anchoring at the current travel avoids a jump when scrolling begins. With the offset at
        // 300 and dx at 7 the anchor is 307, so this step asks for 300 and a later dx of 20 asks
        // for 287.
        dragAnchor = dx + model.keyStripScroll;
        dragScrolling = true;
    }

    if (dragScrolling)
        model.setKeyStripScroll (dragAnchor - dx);
    else if (heldNote)
        model.setToneLevel (levelAtPress - dy / pixelsPerLevel);
}

void KeyStrip::mouseUp (const juce::MouseEvent&)
{
    if (panning)
    {
        panning = false;
        setMouseCursor (juce::MouseCursor::NormalCursor);
        return;
    }

    dragScrolling = false;
    releaseHeldNote();
}

void KeyStrip::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const auto scale = wheel.isSmooth ? 512.0 : 256.0;
    const auto across = wheel.deltaX * scale;
    const auto along = wheel.deltaY * scale;
    // The larger movement wins and a tie goes to the vertical one, so an ordinary wheel scrolls
    // the strip sideways.
    const auto amount = std::abs (across) > std::abs (along) ? across : along;

    if (amount == 0.0)
        return;

    model.scrollKeyStrip (wheel.isSmooth ? amount : 6.0 * amount);
}

void KeyStrip::releaseHeldNote()
{
    // Returning early keeps a release without a held key, as after a drag that became a scroll,
    // from silencing the tone again.
    if (!heldNote)
        return;

    heldNote.reset();
    model.silenceTone();
    repaint();
}
} // namespace tarnwick
