/*
 * Opens the track info prompt, edits its fields, commits it and reads the track back from the
 * store. Texts are cleaned up on commit, not while they sit in the prompt, and one commit makes
 * one undo step however many fields it changes. The prompt holds the year as text, so a year can
 * be cleared or unreadable until then.
 */
#include "model/OperationsFixture.h"

namespace tarnwick::test
{
class TrackInfo : public OperationsFixture
{
};

TEST_F (TrackInfo, savingNormalisesTheTextsAndOneUndoRestoresThemAll)
{
    auto store = makeStore();
    auto track = addTrack (*store, "Old Title", 0.0, 1.0);
    store->updateTrack (track.id,
                        [] (Track& t)
                        {
                            t.soloist = "Someone";
                            t.instrument = "Piano";
                            t.year = 1970;
                            t.colorLabel = 2;
                        });
    makeModel (std::move (store));

    model->requestEditTrackInfo (storedTrack (track.id));
    ASSERT_TRUE (model->trackInfoPrompt.has_value());
    EXPECT_EQ (model->trackInfoPrompt->yearText, "1970");

    model->trackInfoPrompt->title = "   ";
    model->trackInfoPrompt->soloist = "  Ann Player ";
    model->trackInfoPrompt->instrument = " tenor sax";
    // Spaces and leading zeros go, so " 0042 " is stored as the number 42.
    model->trackInfoPrompt->yearText = " 0042 ";
    model->trackInfoPrompt->colorLabel = 5;
    model->commitTrackInfo();

    auto saved = storedTrack (track.id);
    EXPECT_EQ (saved.title, "Old Title") << "a blank title keeps the old one";
    EXPECT_EQ (saved.soloist, "Ann Player");
    EXPECT_EQ (saved.instrument, "Tenor Sax");
    EXPECT_EQ (saved.year, 42);
    EXPECT_EQ (saved.colorLabel, 5);
    EXPECT_EQ (model->undoStack.back().label, "rename of \"Old Title\"");

    model->requestEditTrackInfo (saved);
    model->trackInfoPrompt->yearText = "12345678901234567890123";
    model->commitTrackInfo();
    EXPECT_FALSE (storedTrack (track.id).year.has_value())
        << "too many digits give no year, never an overflow";

    // Two commits need two undos: the first takes back the cleared year, the second restores
    // soloist, instrument, year and colour together.
    model->undo();
    model->undo();
    saved = storedTrack (track.id);
    EXPECT_EQ (saved.soloist, "Someone");
    EXPECT_EQ (saved.instrument, "Piano");
    EXPECT_EQ (saved.year, 1970);
    EXPECT_EQ (saved.colorLabel, 2);
}

TEST_F (TrackInfo, aPromptForATrackThatWentAwayOnlyCloses)
{
    makeModel (makeStore());
    // The new random id matches no track in the empty store, so the commit has nothing to change
    // and must not leave an undo step.
    model->trackInfoPrompt = PlayerModel::TrackInfoPrompt{juce::Uuid(), "T", {}, {}, {}, 0};
    model->commitTrackInfo();
    EXPECT_FALSE (model->trackInfoPrompt.has_value());
    EXPECT_TRUE (model->undoStack.empty());
}
} // namespace tarnwick::test
