/*
 * Lets the user edit one track's texts and colour label, and hands them to the model on Save. The
 * constructor copies the model's prompt into the fields and selectedColour, and edits stay in the
 * sheet until editedPrompt gathers them for commitTrackInfo. The swatches only display the choice:
 * a click goes through selectColour, which updates selectedColour and every swatch together.
 */
#include "sidebar/InfoSheet.h"

#include "ui/Theme.h"

namespace tarnwick
{
SwatchButton::SwatchButton (int paletteIndex, bool isInitiallySelected)
    : index (paletteIndex), selected (isInitiallySelected)
{
    // Index 0 has its own text; any other index must be valid in Theme::paletteNames, as it is not
    // checked here.
    setTooltip (index == 0 ? juce::String ("No colour") : juce::String (Theme::paletteNames[(size_t)index]));
}

void SwatchButton::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    repaint();
}

void SwatchButton::paint (juce::Graphics& g)
{
    // A hovered swatch grows by a pixel on every side, clipped to the button.
    const auto o = hover ? -1.0f : 0.0f;
    const auto w = (float)getWidth() + (hover ? 2.0f : 0.0f);
    const auto h = (float)getHeight() + (hover ? 2.0f : 0.0f);

    g.setColour (Theme::paletteColour (index).value_or (Theme::surface()));
    g.fillRoundedRectangle (o, o, w, h, 4.0f);

    if (index == 0)
    {
        g.setColour (Theme::mutedInk());
        // Strikes out the "No colour" swatch with a rising diagonal, from (4, 14) to (14, 4) at 18
        // by 18 pixels.
        g.drawLine (o + 4.0f, o + h - 4.0f, o + w - 4.0f, o + 4.0f, 1.0f);
    }

    if (selected)
    {
        g.setColour (Theme::ink());
        // The inset is half the stroke's width, which keeps the ring inside the swatch: at 18
        // pixels it covers 0 to 18. The thinner border below is inset by 0.5 for the same reason.
        g.drawRoundedRectangle (o + 1.0f, o + 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f),
                                4.0f, 2.0f);
    }
    else
    {
        g.setColour (Theme::border());
        g.drawRoundedRectangle (o + 0.5f, o + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f),
                                4.0f, 1.0f);
    }
}

//==============================================================================
InfoSheet::InfoSheet (PlayerModel& playerModel) : SheetBase ("Edit info", sheetWidth), model (playerModel)
{
    // Without a prompt in the model the sheet opens with a default one instead of failing.
    const auto prompt = model.trackInfoPrompt.value_or (PlayerModel::TrackInfoPrompt{});

    const std::pair<LabelledField*, juce::String> fields[] = {{&songField, prompt.title},
                                                              {&soloistField, prompt.soloist},
                                                              {&instrumentField, prompt.instrument},
                                                              {&yearField, prompt.yearText}};
    for (const auto& [field, text] : fields)
    {
        addAndMakeVisible (*field);
        wireTextField (field->editor);
        field->editor.setText (text, false);
    }

    // A label outside 0 to 8 selects no swatch, yet is returned unchanged on Save unless a swatch
    // is clicked.
    selectedColour = prompt.colorLabel;

    for (int index = 0; index <= 8; ++index)
    {
        auto swatch = std::make_unique<SwatchButton> (index, index == selectedColour);
        swatch->onClick = [this, index] { selectColour (index); };
        addAndMakeVisible (*swatch);
        // The vector holds pointers, so the buttons stay at their addresses as it grows, and the
        // parent's links to them remain valid.
        swatches.push_back (std::move (swatch));
    }

    onSave = [this] { model.commitTrackInfo (editedPrompt()); };
    onCancel = [this] { model.cancelTrackInfo(); };
}

InfoSheet::~InfoSheet() = default;

PlayerModel::TrackInfoPrompt InfoSheet::editedPrompt() const
{
    PlayerModel::TrackInfoPrompt prompt;
    prompt.title = songField.editor.getText();
    prompt.soloist = soloistField.editor.getText();
    prompt.instrument = instrumentField.editor.getText();
    // The year goes back as typed; nothing here parses or checks it.
    prompt.yearText = yearField.editor.getText();
    prompt.colorLabel = selectedColour;
    return prompt;
}

void InfoSheet::selectColour (int index)
{
    selectedColour = index;
    // Visits all swatches, so the previous choice is cleared in the same pass that marks the new
    // one.
    for (auto& swatch : swatches)
        swatch->setSelected (swatch->getIndex() == index);
}

void InfoSheet::layoutBody (juce::Rectangle<int> body)
{
    auto area = body;

    // The fields take 4 * (36 + 12) = 192 pixels, and the caption, its gap and the swatches bring
    // the total to 225. In a shorter body the swatches are squeezed first, as removeFromTop gives
    // only what is left.
    for (auto* field : {&songField, &soloistField, &instrumentField, &yearField})
    {
        field->setBounds (area.removeFromTop (36));
        area.removeFromTop (12);
    }

    colourCaptionArea = area.removeFromTop (12);
    area.removeFromTop (3);

    auto swatchRow = area.removeFromTop (18);
    // Nine swatches of 18 with gaps of 6 between them need 210 pixels of width.
    for (auto& swatch : swatches)
    {
        swatch->setBounds (swatchRow.removeFromLeft (18));
        swatchRow.removeFromLeft (6);
    }
}

int InfoSheet::bodyHeight() const
{
    return fullBodyHeight;
}

void InfoSheet::focusFirstField()
{
    songField.editor.grabKeyboardFocus();
}

void InfoSheet::paint (juce::Graphics& g)
{
    SheetBase::paint (g);

    g.setColour (Theme::mutedInk());
    g.setFont (Theme::font (8.0f, 2));
    g.drawText ("Colour", colourCaptionArea, juce::Justification::centredLeft, false);
}
} // namespace tarnwick
