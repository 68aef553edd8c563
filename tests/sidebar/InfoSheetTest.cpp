/*
 * Checks the sheet that edits a stored track's details, from the prompt it starts with to the
 * values it saves. The fixture stores a track with each detail filled in and requests the prompt,
 * which the sheet copies into its fields and swatches when it is built. Saving tidies the text,
 * writes it to the store and clears the prompt, whereas cancelling only clears the prompt. Results
 * are therefore read back from the store by id, and a second save needs a new request first.
 */
#include "sidebar/InfoSheet.h"
#include "sidebar/SheetFixture.h"

namespace tarnwick::test
{
namespace
{
class InfoSheetTest : public SheetFixture
{
protected:
    // The track member keeps the values from before updateTrack, so the tests use only its id and
    // fetch the rest with storedTrack.
    void SetUp() override
    {
        SheetFixture::SetUp();
        track = addTrack (*model->store, "Footprints", 0.0, 300.0);
        model->store->updateTrack (track.id,
                                   [] (Track& t)
                                   {
                                       t.soloist = "Wayne Shorter";
                                       t.instrument = "Tenor Sax";
                                       t.year = 1966;
                                       t.colorLabel = 6;
                                   });
        model->requestEditTrackInfo (storedTrack (track.id));
    }

    /** Types the texts into the sheet's fields and saves. */
    Track saveWith (const juce::String& song, const juce::String& soloist, const juce::String& instrument,
                    const juce::String& year)
    {
        // Each save clears the prompt, so it is requested afresh, and the sheet then starts from
        // whatever the previous call stored.
        model->requestEditTrackInfo (storedTrack (track.id));
        InfoSheet sheet (*model);
        sheet.getSongField().editor.setText (song, false);
        sheet.getSoloistField().editor.setText (soloist, false);
        sheet.getInstrumentField().editor.setText (instrument, false);
        sheet.getYearField().editor.setText (year, false);
        sheet.save();
        EXPECT_FALSE (model->trackInfoPrompt.has_value());
        return storedTrack (track.id);
    }

    Track track;
};
} // namespace

TEST_F (InfoSheetTest, fieldsAndSwatchStartFromThePrompt)
{
    InfoSheet sheet (*model);
    EXPECT_EQ (sheet.getSheetTitle(), "Edit info");
    EXPECT_EQ (sheet.getSheetWidth(), 360);
    // The body ends with the swatches, which start at 207 and are 18 high, giving 225.
    EXPECT_EQ (sheet.preferredHeight(), 225 + 96);
    EXPECT_EQ (sheet.getSongField().editor.getText(), "Footprints");
    EXPECT_EQ (sheet.getSoloistField().editor.getText(), "Wayne Shorter");
    EXPECT_EQ (sheet.getInstrumentField().editor.getText(), "Tenor Sax");
    EXPECT_EQ (sheet.getYearField().editor.getText(), "1966");
    EXPECT_EQ (sheet.getSelectedColour(), 6);
    // There are nine swatches: 0 stands for no colour and 1 to 8 for the palette.
    for (int i = 0; i <= 8; ++i)
        EXPECT_EQ (sheet.getSwatch (i).isSelected(), i == 6) << i;

    EXPECT_EQ (sheet.getSwatch (0).getTooltip(), "No colour");
    EXPECT_EQ (sheet.getSwatch (1).getTooltip(), "red");
    EXPECT_EQ (sheet.getSwatch (8).getTooltip(), "brown");

    // A track without a year must show an empty field, not a zero.
    model->store->updateTrack (track.id, [] (Track& t) { t.year.reset(); });
    model->requestEditTrackInfo (storedTrack (track.id));
    InfoSheet withoutYear (*model);
    EXPECT_EQ (withoutYear.getYearField().editor.getText(), "");
}

TEST_F (InfoSheetTest, bodyStacksFourFieldsTheCaptionAndTheSwatches)
{
    InfoSheet sheet (*model);
    sheet.setSize (360, sheet.preferredHeight());

    // Fields are 36 high with a gap of 12, so each top is 48 below the last.
    const int fieldTops[] = {44, 92, 140, 188};
    LabelledField* fields[] = {&sheet.getSongField(), &sheet.getSoloistField(), &sheet.getInstrumentField(),
                               &sheet.getYearField()};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (fields[i]->getBounds(), juce::Rectangle<int> (18, fieldTops[i], 324, 36)) << i;

    for (int i = 0; i <= 8; ++i)
        EXPECT_EQ (sheet.getSwatch (i).getBounds(), juce::Rectangle<int> (18 + 24 * i, 44 + 207, 18, 18))
            << i;
}

TEST_F (InfoSheetTest, clickingASwatchSelectsOnlyItAndAgainKeepsIt)
{
    InfoSheet sheet (*model);
    sheet.setSize (360, sheet.preferredHeight());

    // The point 9, 9 is the middle of an 18-pixel swatch. The second click must not switch the
    // choice off again.
    click (sheet.getSwatch (2), {9.0f, 9.0f}, {9.0f, 9.0f});
    click (sheet.getSwatch (2), {9.0f, 9.0f}, {9.0f, 9.0f});
    EXPECT_EQ (sheet.getSelectedColour(), 2);
    for (int i = 0; i <= 8; ++i)
        EXPECT_EQ (sheet.getSwatch (i).isSelected(), i == 2) << i;

    sheet.save();
    EXPECT_EQ (storedTrack (track.id).colorLabel, 2);
}

TEST_F (InfoSheetTest, aColourOutsideThePaletteStaysUnlessASwatchIsClicked)
{
    // No swatch stands for 12, so none can show as selected, and saving has to write the number
    // back as it came.
    model->trackInfoPrompt->colorLabel = 12;
    InfoSheet sheet (*model);
    for (int i = 0; i <= 8; ++i)
        EXPECT_FALSE (sheet.getSwatch (i).isSelected()) << i;

    sheet.save();
    EXPECT_EQ (storedTrack (track.id).colorLabel, 12);
}

TEST_F (InfoSheetTest, saveTrimsCapitalisesAndTakesOnlyDigitsAsTheYear)
{
    struct Case
    {
        const char* year;
        std::optional<int> stored;
    };
    // Outer spaces are dropped, so " 1959 " counts, but a sign, an inner space or a letter rejects
    // the whole year instead of keeping its leading digits. The cases share one track, so the
    // empty text after "1959" also shows that a stored year is removed.
    const Case cases[] = {{" 1959 ", 1959},        {"1959", 1959},          {"", std::nullopt},
                          {"-1959", std::nullopt}, {"19 59", std::nullopt}, {"1959a", std::nullopt},
                          {"+1959", std::nullopt}};

    for (const auto& c : cases)
    {
        const auto saved = saveWith ("  Nefertiti ", " Wayne Shorter  ", "  soprano sax", c.year);
        EXPECT_EQ (saved.title, "Nefertiti");
        EXPECT_EQ (saved.soloist, "Wayne Shorter");
        EXPECT_EQ (saved.instrument, "Soprano Sax");
        EXPECT_EQ (saved.year, c.stored) << "\"" << c.year << "\"";
    }
}

TEST_F (InfoSheetTest, anEmptySongKeepsTheTitleWhileTheOtherEditsApply)
{
    // The song is blank once trimmed, which leaves the old title in place without holding back the
    // other fields.
    const auto saved = saveWith ("   ", "Herbie Hancock", "piano", "1965");
    EXPECT_EQ (saved.title, "Footprints");
    EXPECT_EQ (saved.soloist, "Herbie Hancock");
    EXPECT_EQ (saved.instrument, "Piano");
    EXPECT_EQ (saved.year, 1965);
}

TEST_F (InfoSheetTest, cancelDropsThePromptAndChangesNothing)
{
    InfoSheet sheet (*model);
    sheet.getSongField().editor.setText ("Something Else", false);
    // Changes left over from the setup are flushed first, so the single one counted below belongs
    // to cancel.
    flushChanges();
    sheet.cancel();

    EXPECT_FALSE (model->trackInfoPrompt.has_value());
    EXPECT_EQ (storedTrack (track.id).title, "Footprints");
    EXPECT_EQ (flushChanges(), 1);
}

TEST_F (InfoSheetTest, swatchesAreDrawnWithTheirRings)
{
    for (bool dark : {false, true})
    {
        Theme::setDark (dark);
        InfoSheet sheet (*model);
        auto image = renderSheet (sheet, "info-sheet");

        const auto swatchTop = 44 + 207;
        // The selected blue swatch (index 6) has a 2-pixel ring in ink; red (1) is filled in its colour.
        EXPECT_LE (closestDistance (image, {18 + 24 * 6, swatchTop + 8, 2, 2}, Theme::ink()), 20) << dark;
        // The sample is the swatch's centre: 18 + 24 is the left edge of number 1, and 9 more
        // reaches its middle.
        EXPECT_TRUE (near (image.getPixelAt (18 + 24 + 9, swatchTop + 9), *Theme::paletteColour (1))) << dark;
        // "No colour" is the surface with a muted diagonal.
        EXPECT_TRUE (near (image.getPixelAt (18 + 4, swatchTop + 9), Theme::surface())) << dark;
        // The diagonal crosses the middle whichever way it slopes, while the surface sample at 4,
        // 9 lies clear of it.
        EXPECT_LE (closestDistance (image, {18 + 8, swatchTop + 8, 2, 2}, Theme::mutedInk()), 60) << dark;
        // The caption "Colour" above them.
        EXPECT_LE (closestDistance (image, {18, 44 + 192, 40, 12}, Theme::mutedInk()), 40) << dark;
    }
}
} // namespace tarnwick::test
