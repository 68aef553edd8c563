/*
 * Paints the veil and dashed card seen while files are dragged over the window. show() stores the
 * item count and repaints, and titleText() turns that count into the headline during paint().
 * hide() leaves the count in place until the next show().
 */
#include "app/DropOverlay.h"

#include "ui/Glyphs.h"
#include "ui/Theme.h"

namespace tarnwick
{
DropOverlay::DropOverlay()
{
    setVisible (false);
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

void DropOverlay::show (int itemCount)
{
    count = itemCount;
    setVisible (true);
    toFront (false);
    repaint();
}

void DropOverlay::hide()
{
    setVisible (false);
}

juce::String DropOverlay::titleText() const
{
    return count < 2 ? juce::String ("Drop to add to your library")
                     : "Drop to add " + juce::String (count) + " files";
}

void DropOverlay::paint (juce::Graphics& g)
{
    auto w = (float)getWidth(), h = (float)getHeight();
    // Below 40 px the card's size would go negative, so it is held at zero.
    auto f = juce::jmax (w - 40.0f, 0.0f), e = juce::jmax (h - 40.0f, 0.0f);

    g.fillAll (Theme::window().withAlpha ((juce::uint8)0xe0));

    g.setColour (Theme::surfaceHover().withAlpha ((juce::uint8)0x99));
    g.fillRoundedRectangle (20.0f, 20.0f, f, e, 14.0f);

    juce::Path card, dashed;
    // Inset by 1 px, half the stroke's width, so the dashes stay inside the card's edge.
    card.addRoundedRectangle (21.0f, 21.0f, juce::jmax (f - 2.0f, 0.0f), juce::jmax (e - 2.0f, 0.0f), 14.0f);
    const float dashes[] = {8.0f, 6.0f};
    juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createDashedStroke (dashed, card, dashes, 2);
    g.setColour (Theme::mutedInk());
    g.fillPath (dashed);

    // Centres a 90 px block: at a height of 440, e is 400 and top 175, so the title starts at 223.
    auto top = 20.0f + (e - 90.0f) / 2.0f;
    drawGlyph (g, GlyphKind::Import, {(f - 36.0f) / 2.0f + 20.0f, top, 36.0f, 36.0f}, Theme::ink(), 1.4f);

    g.setColour (Theme::ink());
    g.setFont (Theme::font (16.0f, 1));
    g.drawText (titleText(), juce::Rectangle<float> (20.0f, top + 48.0f, f, 22.0f),
                juce::Justification::centred, false);

    g.setColour (Theme::mutedInk());
    g.setFont (Theme::font (10.0f, 0));
    g.drawText ("Audio files and folders", juce::Rectangle<float> (20.0f, top + 70.0f, f, 16.0f),
                juce::Justification::centred, false);
}
} // namespace tarnwick
