/*
 * Paints a rounded button with an icon on the left and a label beside it, in one of two looks
 * chosen by a single flag. Changing the flag asks for a repaint, and painting reads it with the
 * hover state to pick colours, icon and text.
 */
#include "notes/NotesViewerButton.h"

#include "notes/NotesLook.h"

namespace tarnwick
{
void NotesViewerButton::setBackToPlayer (bool shouldGoBack)
{
    if (backToPlayer == shouldGoBack)
        return;
    backToPlayer = shouldGoBack;
    repaint();
}

void NotesViewerButton::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    g.setColour (backToPlayer ? Theme::surfaceActive() : hover ? Theme::surfaceHover() : Theme::surface());
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 8.0f);
    g.setColour (backToPlayer ? NotesLook::accent() : Theme::border());
    // The half-pixel inset puts the centre of the 1 px stroke inside the edge, so the outline is
    // neither clipped nor smeared over two pixel rows.
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 8.0f, 1.0f);

    const auto contentWidth = juce::jmax (0, getWidth() - 24);
    // A button 200 wide has 176 between its margins, so the icon column is 20 and the text starts
    // at 42. A narrower one shrinks the column, down to zero at 24.
    const auto column = juce::jmin (contentWidth, 20);
    const auto textX = 12 + column + 10;

    if (backToPlayer)
    {
        const auto x0 = (float)(column - 16) / 2.0f + 12.0f;
        const auto y0 = (h - 12.0f) / 2.0f;
        juce::Path arrow;
        arrow.startNewSubPath (x0 + 16.0f, y0 + 6.0f);
        arrow.lineTo (x0 + 1.0f, y0 + 6.0f);
        arrow.startNewSubPath (x0 + 6.0f, y0);
        arrow.lineTo (x0 + 1.0f, y0 + 6.0f);
        arrow.lineTo (x0 + 6.0f, y0 + 12.0f);
        g.setColour (Theme::ink());
        g.strokePath (
            arrow, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else
    {
        const auto x0 = (float)(column - 18) / 2.0f + 12.0f;
        const auto y0 = (h - 16.0f) / 2.0f;
        const juce::Point<float> a (x0 + 3.0f, y0 + 13.0f), b (x0 + 9.0f, y0 + 3.0f),
            c (x0 + 15.0f, y0 + 12.0f);

        g.setColour (Theme::mutedInk());
        // The lines go down before the dots, so the dots cover the line ends that meet at their
        // centres.
        g.drawLine ({b, a}, 1.2f);
        g.drawLine ({c, b}, 1.2f);
        g.drawLine ({c, a}, 1.2f);

        for (auto point : {a, b, c})
        {
            const auto dot = juce::Rectangle<float> (6.0f, 6.0f).withCentre (point);
            g.setColour (Theme::uncolouredNote());
            g.fillEllipse (dot);
            g.setColour (Theme::ink());
            g.drawEllipse (dot, 1.0f);
        }
    }

    g.setColour (Theme::ink());
    g.setFont (Theme::font (12.0f, 1));
    g.drawText (backToPlayer ? "Back to player" : "Notes viewer",
                juce::Rectangle<int> (textX, 0, juce::jmax (0, getWidth() - 12 - textX), getHeight()),
                juce::Justification::centredLeft, true);
}
} // namespace tarnwick
