/*
 * Draws the equaliser's response and turns pointer gestures into band changes. Two pairs of
 * inverse mappings, frequency with x and gain with y, serve painting, hit testing and dragging
 * alike, so a handle is drawn exactly where it can be grabbed. The graph stores no bands: each
 * gesture reads them from the model, alters a copy, hands it back through setEqBand and repaints.
 * The focused band also lives in the model and picks the target of the wheel and of the menu's
 * flatten item. A drag runs from mouseDown to mouseUp, and its flag freezes the hover focus in
 * between.
 */
#include "views/EQGraph.h"

#include "engine/Equaliser.h"
#include "sidebar/Menus.h"
#include "ui/Theme.h"

#include <array>
#include <cmath>

namespace tarnwick
{
namespace
{
constexpr float labelStripHeight = 15.0f;
constexpr float gainLabelWidth = 26.0f;
// Leaves room for an unfocused handle, 11 px in radius, to stay inside the plot at +18 and −18 dB.
constexpr float verticalInset = 12.0f;
constexpr double maximumGain = 18.0;
constexpr double lowestFrequency = 20.0;
constexpr double decades = 3.0;
constexpr float handleReach = 24.0f;
// The curve is computed at this one rate, whose half, 22050 Hz, lies above the axis's 20 kHz end.
constexpr double responseSampleRate = 44100.0;

// One notch of a mouse wheel on X11 reports a delta of 50 / 256; with this
// constant it changes q by about 10 % (e^(50 × 0.0019) = 1.0997).
constexpr double notchWheelConstant = 0.0019;
constexpr double smoothWheelConstant = 0.01;

constexpr std::array<double, 10> frequencyLines{20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
constexpr std::array<int, 7> gainLines{15, 10, 5, 0, -5, -10, -15};

juce::Colour gridLine()
{
    return Theme::choose (0xd3d7e4, 0x44515f);
}
} // namespace

juce::String formatFrequency (double hz, bool compact)
{
    // Converting a NaN or an infinity to an integer is undefined, so such input reads as 0.
    if (!std::isfinite (hz))
        hz = 0.0;

    // Rounded first, so the unit is the one of the number shown.
    if (std::round (hz) < 1000.0)
        return juce::String ((int)std::round (hz)) + (compact ? "" : " Hz");

    // Tenths of a kilohertz: 2540 Hz gives 25 and reads "2.5", 12000 Hz gives 120 and reads "12".
    // 9960 Hz rounds to 100, so it takes the whole-number branch and reads "10" rather than
    // "10.0".
    const auto tenths = std::round (hz / 100.0);
    const auto value = tenths >= 100.0 || std::fmod (tenths, 10.0) == 0.0
                           ? juce::String ((juce::int64)std::round (hz / 1000.0))
                           : juce::String (tenths / 10.0, 1);
    return value + (compact ? "k" : " kHz");
}

//==============================================================================
EQGraph::EQGraph (PlayerModel& playerModel) : model (playerModel)
{
}

juce::Rectangle<float> EQGraph::plotArea() const
{
    // Both sizes stay at 1 or more, so xToFrequency can divide by the width even before the
    // component has been given a size.
    return {0.0f, labelStripHeight, std::max ((float)getWidth() - gainLabelWidth, 1.0f),
            std::max ((float)getHeight() - labelStripHeight, 1.0f)};
}

float EQGraph::frequencyToX (double hz) const
{
    const auto plot = plotArea();
    // The lower bound of 20 Hz keeps zero and negative input out of the logarithm. 200 Hz gives
    // log10 (10) / 3, a third of the width.
    const auto fraction =
        juce::jlimit (0.0, 1.0, std::log10 (std::max (hz, lowestFrequency) / lowestFrequency) / decades);
    return plot.getX() + (float)fraction * plot.getWidth();
}

double EQGraph::xToFrequency (float x) const
{
    const auto plot = plotArea();
    const auto fraction = juce::jlimit (0.0, 1.0, (double)((x - plot.getX()) / plot.getWidth()));
    // The inverse of frequencyToX: the middle of the plot gives 20 × 10^1.5, about 632 Hz.
    // Positions outside the plot clamp to 20 Hz or 20 kHz.
    return lowestFrequency * std::pow (10.0, decades * fraction);
}

float EQGraph::gainToY (double db) const
{
    const auto plot = plotArea();
    const auto inner = std::max (plot.getHeight() - 2.0f * verticalInset, 1.0f);
    // Runs downwards, since y grows down: +18 dB gives 0, 0 dB gives 0.5 and −18 dB gives 1.
    // Levels beyond the axis stick to its ends.
    const auto fraction = juce::jlimit (0.0, 1.0, (maximumGain - db) / (2.0 * maximumGain));
    return plot.getY() + verticalInset + (float)fraction * inner;
}

double EQGraph::yToGain (float y) const
{
    const auto plot = plotArea();
    const auto inner = std::max (plot.getHeight() - 2.0f * verticalInset, 1.0f);
    const auto fraction = juce::jlimit (0.0, 1.0, (double)((y - (plot.getY() + verticalInset)) / inner));
    return maximumGain - 2.0 * maximumGain * fraction;
}

juce::Point<float> EQGraph::bandPoint (const EqBand& band) const
{
    return {frequencyToX (band.frequency), gainToY (band.gain)};
}

std::optional<EqBand> EQGraph::bandAt (juce::Point<float> point) const
{
    std::optional<EqBand> nearest;
    // Starting at the reach makes it the limit as well: a handle more than 24 px away can't pass
    // the comparison below, and one at exactly 24 px still does.
    auto bestDistance = handleReach;

    for (const auto& band : model.eqBands())
    {
        // Equal distances go to the later band, which is drawn on top.
        if (const auto distance = bandPoint (band).getDistanceFrom (point); distance <= bestDistance)
        {
            bestDistance = distance;
            nearest = band;
        }
    }

    return nearest;
}

double EQGraph::wheelFactor (float deltaY, bool isSmooth)
{
    // An exponential makes opposite movements cancel: a notch up and a notch down multiply to 1,
    // and two notches at once equal two single ones. A smooth delta of 0.01 gives e^0.0512, about
    // 1.05.
    return isSmooth ? std::exp (deltaY * 512.0 * smoothWheelConstant)
                    : std::exp (deltaY * 256.0 * notchWheelConstant);
}

//==============================================================================
juce::PopupMenu EQGraph::createContextMenu()
{
    juce::PopupMenu menu;

    if (const auto focus = model.focusedEqBand)
    {
        // The action captures the model and the band's id, not the graph or the band, because it
        // runs later, when the menu is answered. The model must therefore outlive the menu.
        menu.addItem ("Flatten Band " + juce::String (*focus),
                      [&target = model, id = *focus]
                      {
                          // Looked up again when the item is chosen, so only the gain is reset and
                          // the band's current frequency and q are kept. A band that is gone by
                          // then is skipped.
                          const auto bands = target.eqBands();
                          if (const auto* band = findBand (bands, id))
                          {
                              auto flat = *band;
                              flat.gain = 0.0;
                              target.setEqBand (flat);
                          }
                      });
        menu.addSeparator();
    }

    // Greyed out while the bands equal the defaults, as a reset would change nothing.
    menu.addItem ("Reset EQ", !(model.eqBands() == defaultEqBands()), false,
                  [&target = model] { target.resetEq(); });
    return menu;
}

void EQGraph::setFocus (std::optional<int> bandId)
{
    // Mouse moves arrive constantly; only a change of band reaches the model and costs a repaint.
    if (bandId == model.focusedEqBand)
        return;

    model.setFocusedEqBand (bandId);
    repaint();
}

void EQGraph::mouseMove (const juce::MouseEvent& e)
{
    if (dragging)
        return;

    const auto band = bandAt (e.position);
    setFocus (band ? std::optional<int> (band->id) : std::nullopt);
}

void EQGraph::mouseExit (const juce::MouseEvent&)
{
    // A drag may leave the graph and still keeps its band focused.
    if (!dragging)
        setFocus (std::nullopt);
}

void EQGraph::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        createContextMenu().showMenuAsync (Menus::optionsAtMouse());
        return;
    }

    if (const auto band = bandAt (e.position))
    {
        const auto centre = bandPoint (*band);
        // Remembers how far off centre the handle was caught, so it doesn't jump to the pointer.
        // Caught at x = 103 with its centre at 100, the offset is −3, and dragging to 153 puts the
        // centre at 150.
        grabOffsetX = centre.x - e.position.x;
        grabOffsetY = centre.y - e.position.y;
        dragBandId = band->id;
        dragging = true;
        model.setFocusedEqBand (band->id);
        repaint();
    }
}

void EQGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (!dragging || e.mods.isRightButtonDown())
        return;

    // Read afresh on each move, so q and kind come from the model's present band; if the dragged
    // band no longer exists, the move is dropped.
    const auto bands = model.eqBands();
    const auto* band = findBand (bands, dragBandId);
    if (band == nullptr)
        return;

    auto moved = *band;
    // Both conversions clamp, so a pointer outside the plot leaves the handle at its edge.
    moved.frequency = xToFrequency (e.position.x + grabOffsetX);
    moved.gain = yToGain (e.position.y + grabOffsetY);
    model.setEqBand (moved);
    repaint();
}

void EQGraph::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    grabOffsetX = 0.0f;
    grabOffsetY = 0.0f;
}

void EQGraph::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (!model.focusedEqBand)
        return;

    const auto bands = model.eqBands();
    const auto* band = findBand (bands, *model.focusedEqBand);
    // Shelves ignore the wheel; only a peak's width can be changed here.
    if (band == nullptr || band->kind != EqBand::Peak)
        return;

    auto widened = *band;
    // A positive delta raises q and narrows the band; a negative one widens it.
    widened.q *= wheelFactor (wheel.deltaY, wheel.isSmooth);
    model.setEqBand (widened);
    repaint();
}

//==============================================================================
void EQGraph::paint (juce::Graphics& g)
{
    // One list serves all four layers, so curve and handles agree within a frame. The order
    // matters: handles come last to stay on top.
    const auto bands = model.eqBands();
    paintGrid (g, bands);
    paintFocusedWidth (g, bands);
    paintResponse (g, bands);
    paintHandles (g, bands);
}

void EQGraph::paintGrid (juce::Graphics& g, const std::vector<EqBand>&)
{
    const auto plot = plotArea();
    const auto font = Theme::font (9.0f, 0);
    g.setFont (font);

    for (size_t i = 0; i < frequencyLines.size(); ++i)
    {
        const auto x = frequencyToX (frequencyLines[i]);
        g.setColour (gridLine());
        g.drawVerticalLine ((int)x, plot.getY(), plot.getBottom());

        // The outer labels stay inside: "20" starts at its line, "20k" ends at its line.
        const auto label = formatFrequency (frequencyLines[i], true);
        const auto boxWidth = font.getStringWidthFloat (label) + 2.0f;
        const auto boxLeft = i == 0 ? x : i == frequencyLines.size() - 1 ? x - boxWidth : x - boxWidth / 2.0f;
        g.setColour (Theme::mutedInk());
        g.drawText (label, juce::Rectangle<float> (boxLeft, 0.0f, boxWidth, labelStripHeight),
                    juce::Justification::centred, false);
    }

    for (const auto gain : gainLines)
    {
        const auto y = gainToY (gain);
        g.setColour (gain == 0 ? Theme::choose (0xa8aebe, 0x6c7b8b) : gridLine());
        g.drawHorizontalLine ((int)y, plot.getX(), plot.getRight());

        g.setColour (Theme::mutedInk());
        g.drawText (juce::String (gain),
                    juce::Rectangle<float> (plot.getRight() + 2.0f, y - 6.0f, gainLabelWidth, 12.0f),
                    juce::Justification::centred, false);
    }
}

void EQGraph::paintFocusedWidth (juce::Graphics& g, const std::vector<EqBand>& bands)
{
    if (!model.focusedEqBand)
        return;

    const auto* band = findBand (bands, *model.focusedEqBand);
    if (band == nullptr || band->kind != EqBand::Peak)
        return;

    const auto plot = plotArea();
    const auto [lower, upper] = bandEdges (*band);
    const auto left = frequencyToX (lower);
    const auto right = frequencyToX (upper);
    // Edges beyond the same end of the axis clamp to one x and leave nothing to shade. Written as
    // a negation, the test also rejects NaN.
    if (!(left < right))
        return;

    g.setColour (juce::Colour (0x21e9b14cu));
    g.fillRect (juce::Rectangle<float> (left, plot.getY(), right - left, plot.getHeight()));
    g.setColour (juce::Colour (0xbfe9b14cu));
    g.drawVerticalLine ((int)left, plot.getY(), plot.getBottom());
    g.drawVerticalLine ((int)right, plot.getY(), plot.getBottom());
}

void EQGraph::paintResponse (juce::Graphics& g, const std::vector<EqBand>& bands)
{
    const auto plot = plotArea();
    juce::Path curve;
    int points = 0;
    float firstX = plot.getX(), lastX = plot.getX();

    // One sample every 2 px, each mapped back to its frequency, spaces the samples evenly on the
    // logarithmic axis.
    for (auto x = plot.getX(); x <= plot.getRight(); x += 2.0f)
    {
        const auto level = eqResponseDb (bands, xToFrequency (x), responseSampleRate);
        const auto y = gainToY (level);
        if (points++ == 0)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
        lastX = x;
    }

    // A plot narrower than 2 px yields a single point, which makes no line.
    if (points < 2)
        return;

    const auto zeroY = gainToY (0.0);
    auto fill = curve;
    // Closes the shape along the 0 dB line, so boosts fill downwards to it and cuts upwards. It
    // drops from the last sampled x, which in a plot of odd width lies 1 px short of the right
    // edge.
    fill.lineTo (lastX, zeroY);
    fill.lineTo (firstX, zeroY);
    fill.closeSubPath();

    g.setColour (Theme::isDark() ? juce::Colour (0x6b8e7fc4u) : juce::Colour (0x6b9b8fcbu));
    g.fillPath (fill);
    g.setColour (Theme::choose (0x4a4e57, 0xd8dee9));
    g.strokePath (curve, juce::PathStrokeType (1.5f));
}

void EQGraph::paintHandles (juce::Graphics& g, const std::vector<EqBand>& bands)
{
    g.setFont (Theme::font (10.0f, 2));

    for (const auto& band : bands)
    {
        // An empty focus equals no id, so without one every handle gets the plain look.
        const auto focused = model.focusedEqBand == band.id;
        const auto radius = focused ? 12.5f : 11.0f;
        const auto circle =
            juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (bandPoint (band));
        const auto colour = Theme::eqBandColour (band.id);

        g.setColour (colour);
        g.fillEllipse (circle);

        if (focused)
        {
            g.setColour (Theme::ink());
            g.drawEllipse (circle, 1.5f);
        }
        else
        {
            g.setColour (colour.withAlpha ((juce::uint8)0x8c));
            g.drawEllipse (circle, 1.0f);
        }

        g.setColour (juce::Colours::white);
        g.drawText (juce::String (band.id), circle, juce::Justification::centred, false);
    }
}
} // namespace tarnwick
