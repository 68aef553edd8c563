#pragma once

#include "model/PlayerModel.h"
#include "sidebar/SheetBase.h"

#include <memory>
#include <vector>

namespace tarnwick
{
/** One colour of the information sheet's swatch row: palette index 0 (no
    colour) to 8. */
class SwatchButton : public FlatButtonBase
{
public:
    SwatchButton (int index, bool selected);

    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }
    int getIndex() const noexcept { return index; }

    void paint (juce::Graphics&) override;

private:
    int index;
    bool selected;
};

/** The sheet that edits a track's title, soloist, instrument, year and colour
    from the model's track-information prompt. Save writes the fields into the
    prompt as typed and lets the model commit them (it trims, capitalises and
    reads the year); Cancel drops the prompt. Message thread only. */
class InfoSheet : public SheetBase
{
public:
    static constexpr int sheetWidth = 360;
    static constexpr int fullBodyHeight = 225;

    explicit InfoSheet (PlayerModel& model);
    ~InfoSheet() override;

    /** Marks the swatch of the index, and no other, as chosen. */
    void selectColour (int index);
    int getSelectedColour() const noexcept { return selectedColour; }

    LabelledField& getSongField() noexcept { return songField; }
    LabelledField& getSoloistField() noexcept { return soloistField; }
    LabelledField& getInstrumentField() noexcept { return instrumentField; }
    LabelledField& getYearField() noexcept { return yearField; }
    SwatchButton& getSwatch (int index) { return *swatches[(size_t)index]; }

    void layoutBody (juce::Rectangle<int> body) override;
    int bodyHeight() const override;
    void focusFirstField() override;
    void paint (juce::Graphics&) override;

private:
    /** The fields as typed; the model keeps its prompt's track id. */
    PlayerModel::TrackInfoPrompt editedPrompt() const;

    PlayerModel& model;
    LabelledField songField{"Song"};
    LabelledField soloistField{"Soloist"};
    LabelledField instrumentField{"Instrument"};
    LabelledField yearField{"Year (optional)"};
    std::vector<std::unique_ptr<SwatchButton>> swatches;
    juce::Rectangle<int> colourCaptionArea;
    int selectedColour = 0;

    JUCE_DECLARE_NON_COPYABLE (InfoSheet)
};
} // namespace tarnwick
