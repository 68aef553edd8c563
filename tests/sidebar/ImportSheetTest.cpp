/*
 * Checks the import sheet against a model whose importReview or importReading is set by the test
 * or by a real import. A sheet built on that model shows a row for each offered file, keeps what
 * is typed apart from the review until it is saved, and on Add or Cancel has the model clear the
 * review. Some tests look only at layout and pixels, while others follow the answer through to the
 * stored tracks and the files on disk. The review has to be in place before the sheet is
 * constructed, as the tests do throughout.
 */
#include "sidebar/ImportSheet.h"
#include "sidebar/SheetFixture.h"

namespace tarnwick::test
{
namespace
{
class ImportSheetTest : public SheetFixture
{
protected:
    // The paths point at no real file, which is enough for tests that only show rows. A count of 0
    // still sets a review, an empty one, which is not the same as having none.
    void offer (int count)
    {
        std::vector<AddedFile> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back (offeredRow ("/nowhere/take " + juce::String (i + 1) + ".wav", "Take", 61.5));
        model->importReview = rows;
    }
};
} // namespace

TEST_F (ImportSheetTest, bodyHoldsSeventyFourPixelRowsBetween120And420)
{
    struct Case
    {
        int rows, body;
        bool scrolls;
    };
    // The body is 74 pixels a row, held between 120 and 420. One row needs 74 and gets 120, two
    // get 148, five get 370, and six would need 444, so they get 420 and scroll.
    const Case cases[] = {{0, 120, false}, {1, 120, false}, {2, 148, false},
                          {5, 370, false}, {6, 420, true},  {9, 420, true}};

    for (const auto& c : cases)
    {
        offer (c.rows);
        ImportSheet sheet (*model);
        sheet.setSize (ImportSheet::sheetWidth, sheet.preferredHeight());

        EXPECT_EQ (sheet.getNumRows(), c.rows);
        EXPECT_EQ (sheet.bodyHeight(), c.body) << c.rows;
        EXPECT_EQ (sheet.countText(), juce::String (c.rows) + " to add");

        auto& viewport = sheet.getViewport();
        EXPECT_EQ (viewport.getBounds(), juce::Rectangle<int> (1, 44, 558, c.body)) << c.rows;
        // The scrollbar takes 8 pixels from the rows only when they overflow, leaving them 550
        // wide.
        const auto rowWidth = 558 - (c.scrolls ? 8 : 0);
        // With nine rows the last one starts at 592, below the 420-pixel view, yet getRow still
        // has to report its place in the content.
        for (int i = 0; i < c.rows; ++i)
            EXPECT_EQ (sheet.getRow (i).getBounds(), juce::Rectangle<int> (0, 74 * i, rowWidth, 74))
                << c.rows;
        // The content is never shorter than the view: a single row gives 120, not 74.
        EXPECT_EQ (viewport.getViewedComponent()->getHeight(), juce::jmax (74 * c.rows, c.body));
    }
}

TEST_F (ImportSheetTest, tenThousandFilesHaveFieldsOnlyInViewAndKeepWhatWasTypedOutOfView)
{
    offer (10000);
    ImportSheet sheet (*model);
    sheet.setSize (ImportSheet::sheetWidth, sheet.preferredHeight());
    EXPECT_EQ (sheet.getNumRows(), 10000);
    EXPECT_EQ (sheet.countText(), "10000 to add");
    // A 420-pixel view can touch seven 74-pixel rows at most, when the first and last are partly
    // cut off.
    EXPECT_LE (sheet.getNumRowComponents(), 7);

    sheet.getRow (0).getTitleField().editor.setText ("first, typed", false);
    // Row 0 leaves the view here, so its text has to be kept somewhere other than in its field.
    // Ask getRow again after scrolling instead of holding on to a row.
    sheet.getViewport().setViewPosition (0, 74 * 5000);
    EXPECT_LE (sheet.getNumRowComponents(), 7);
    EXPECT_EQ (sheet.getRow (5001).getY(), 74 * 5001);
    sheet.getRow (5001).getSoloistField().editor.setText ("middle", false);

    sheet.getViewport().setViewPosition (0, 0);
    EXPECT_EQ (sheet.getRow (0).getTitleField().editor.getText(), "first, typed");
    const auto edited = sheet.editedRows();
    ASSERT_EQ (edited.size(), 10000u);
    EXPECT_EQ (edited[0].title, "first, typed");
    EXPECT_EQ (edited[5001].soloist, "middle");
    // This row was never scrolled to, yet it comes back at its own index with the id that ties it
    // to the review.
    EXPECT_EQ (edited[9999].id, model->importReview->at (9999).id);

    // Escape ends the whole review at once.
    sheet.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (model->importReview.has_value());
}

TEST_F (ImportSheetTest, titleButtonsAndRowsComeFromTheReview)
{
    auto row = offeredRow ("/nowhere/So What.wav", "So What", 545.0);
    row.soloist = "Miles Davis";
    row.instrument = "trumpet";
    model->importReview = std::vector<AddedFile>{row};

    {
        ImportSheet sheet (*model);
        EXPECT_EQ (sheet.getSheetTitle(), "Name these files");
        EXPECT_EQ (sheet.getSaveButton().getText(), "Add");
        EXPECT_EQ (sheet.getCancelButton().getText(), "Cancel");
        EXPECT_EQ (sheet.getRow (0).getTitleField().editor.getText(), "So What");
        EXPECT_EQ (sheet.getRow (0).getSoloistField().editor.getText(), "Miles Davis");
        EXPECT_EQ (sheet.getRow (0).getInstrumentField().editor.getText(), "trumpet");
        EXPECT_EQ (sheet.getRow (0).fileLineText(), "So What.wav");
    }

    // A title set on the model replaces the sheet's usual heading.
    model->importSheetTitle = "Name Recording";
    ImportSheet recording (*model);
    EXPECT_EQ (recording.getSheetTitle(), "Name Recording");
}

TEST_F (ImportSheetTest, rowPlacesInstrumentSoloistAndTitleFromTheRight)
{
    offer (1);
    ImportSheet sheet (*model);
    auto& row = sheet.getRow (0);
    // Fields are placed from the right edge: 558 less 18 is 540, so the 110-wide instrument starts
    // at 430. A gap of 8 and a width of 150 put the soloist at 272, and the title takes what is
    // left, from 18 to 264.
    row.setSize (558, 74);

    EXPECT_EQ (row.getInstrumentField().getBounds(), juce::Rectangle<int> (430, 28, 110, 36));
    EXPECT_EQ (row.getSoloistField().getBounds(), juce::Rectangle<int> (272, 28, 150, 36));
    EXPECT_EQ (row.getTitleField().getBounds(), juce::Rectangle<int> (18, 28, 246, 36));

    // When space runs out the instrument is served first: 100 less both margins leaves 64, all of
    // it taken, and the other two shrink to nothing. The height is cut to 40 - 28 = 12.
    row.setSize (100, 40);
    EXPECT_EQ (row.getInstrumentField().getBounds(), juce::Rectangle<int> (18, 28, 64, 12));
    EXPECT_EQ (row.getSoloistField().getWidth(), 0);
    EXPECT_EQ (row.getTitleField().getWidth(), 0);
}

TEST_F (ImportSheetTest, aVideoRowNamesTheVideoWhileItExists)
{
    const auto video = userFile ("Clips/solo.mp4");
    // Plain text will do, because the row's line depends on the file being there and not on what
    // it holds.
    ASSERT_TRUE (video.replaceWithText ("not really a video"));

    auto row = offeredRow (folder.child ("tmp/Tarnwick Excerpts/solo.wav").getFullPathName(), "solo", 3.0);
    row.videoPath = video.getFullPathName();
    model->importReview = std::vector<AddedFile>{row};

    ImportSheet sheet (*model);
    EXPECT_EQ (sheet.getRow (0).fileLineText(), juce::String::fromUTF8 ("solo.mp4  \xc2\xb7  audio + video"));

    // The line is worked out at each call, so the same sheet falls back to the audio file's name
    // once the video is gone.
    ASSERT_TRUE (video.deleteFile());
    EXPECT_EQ (sheet.getRow (0).fileLineText(), "solo.wav");
}

TEST_F (ImportSheetTest, addCommitsTheRowsAsTypedAndTheModelCompletesTheImport)
{
    const auto first = userWav ("Takes/blue in green.wav", 1.0);
    const auto second = userWav ("Takes/take two.wav", 1.0);
    // These rows come from the model's own import of real files, so saving has something to copy.
    importAndWait ({first.getFullPathName(), second.getFullPathName()});
    ASSERT_TRUE (model->importReview.has_value());
    ASSERT_EQ (model->importReview->size(), 2u);

    ImportSheet sheet (*model);
    auto& row = sheet.getRow (0);
    row.getTitleField().editor.setText ("  Blue in Green ", false);
    row.getSoloistField().editor.setText ("Bill Evans ", false);
    row.getInstrumentField().editor.setText ("  piano  trio", false);
    // An emptied title is not stored as such; the track ends up with the file's name, "take two".
    sheet.getRow (1).getTitleField().editor.setText ("", false);

    // The edited rows carry the text exactly as typed. Tidying happens later, when the model
    // commits them.
    const auto edited = sheet.editedRows();
    EXPECT_EQ (edited[0].title, "  Blue in Green ");
    EXPECT_EQ (edited[0].instrument, "  piano  trio");
    EXPECT_EQ (edited[0].id, model->importReview->at (0).id);

    sheet.save();
    // The copies into "Media" are made on the pool.
    EXPECT_TRUE (runUntil ([this] { return !model->busy; }, 30000));

    EXPECT_FALSE (model->importReview.has_value());
    // The copies into "Media" are made on the model's pool.
    ASSERT_TRUE (runUntil ([this] { return !model->busy; }));
    const auto& tracks = model->store->document().tracks;
    ASSERT_EQ (tracks.size(), 2u);
    // The soloist keeps its trailing space, while the instrument loses its outer spaces and has
    // each word capitalised, with the double space inside left alone.
    EXPECT_EQ (tracks[0].soloist, "Bill Evans ");
    EXPECT_EQ (tracks[0].instrument, "Piano  Trio");
    EXPECT_EQ (tracks[1].title, "take two");
    EXPECT_TRUE (media (tracks[0].fileName).existsAsFile());
    EXPECT_TRUE (first.existsAsFile());
}

TEST_F (ImportSheetTest, addingAnEmptyReviewOnlyClearsIt)
{
    model->importReview = std::vector<AddedFile>();
    ImportSheet sheet (*model);
    EXPECT_EQ (sheet.countText(), "0 to add");

    // Starting from no pending changes means that the one counted at the end comes from answering
    // the sheet.
    EXPECT_EQ (flushChanges(), 0);
    sheet.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FALSE (model->importReview.has_value());
    EXPECT_TRUE (model->store->document().tracks.empty());
    EXPECT_GE (flushChanges(), 1);
}

TEST_F (ImportSheetTest, cancelDeletesTheImportsTemporaryCopiesAndNeverTheUsersFiles)
{
    const auto own = userWav ("Mine/own take.wav", 0.5);
    // The two rows differ in where their files lie. This one sits in a folder of its own under
    // excerptsFolder, and cancelling removes that folder as well; the other lies outside and must
    // survive.
    const auto temporary = PlayerModel::excerptsFolder().getChildFile ("link-1/download.wav");
    ASSERT_TRUE (temporary.getParentDirectory().createDirectory());
    ASSERT_TRUE (temporary.replaceWithText ("decoded sound"));

    model->importReview =
        std::vector<AddedFile>{offeredRow (own.getFullPathName()), offeredRow (temporary.getFullPathName())};
    model->importSheetTitle = "Name Downloaded Audio";

    ImportSheet sheet (*model);
    sheet.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));

    EXPECT_FALSE (model->importReview.has_value());
    EXPECT_FALSE (temporary.exists());
    EXPECT_FALSE (temporary.getParentDirectory().exists());
    EXPECT_TRUE (own.existsAsFile());
    EXPECT_TRUE (model->store->document().tracks.empty());
    EXPECT_GE (flushChanges(), 1);
}

TEST_F (ImportSheetTest, rendersTheCountRowsAndListLines)
{
    for (bool dark : {false, true})
    {
        Theme::setDark (dark);
        offer (2);
        model->importReview->at (1).path =
            "/nowhere/a file name long enough to be cut short with an ellipsis "
            "before it reaches the duration.wav";
        ImportSheet two (*model);
        auto image = renderSheet (two, "import-sheet-two-rows");

        // The border lines run one pixel outside the list, at 43 above it and, with two rows of
        // 74, at 44 + 148 = 192 below.
        const auto viewportTop = 44;
        EXPECT_TRUE (near (image.getPixelAt (280, viewportTop - 1), Theme::border())) << dark;
        EXPECT_TRUE (near (image.getPixelAt (280, viewportTop + 148), Theme::border())) << dark;
        // "2 to add" at the right of the title strip.
        EXPECT_LE (closestDistance (image, {480, 18, 62, 14}, Theme::mutedInk()), 40) << dark;
        // The duration "1:01" at the right of the first row's text line.
        EXPECT_LE (closestDistance (image, {500, viewportTop + 9, 40, 13}, Theme::mutedInk()), 40) << dark;

        // Seven rows need 518 pixels, more than the 420 allowed, so this picture shows the
        // scrolling form.
        offer (7);
        ImportSheet seven (*model);
        renderSheet (seven, "import-sheet-scrolling");
    }
}
TEST_F (ImportSheetTest, whileTheFilesAreReadTheSheetShowsHowFarAndOnlyCancelAnswers)
{
    // With 2500 of 10000 files done the fraction is 0.25, while the text names the file being
    // read, number 2501.
    model->importReading = PlayerModel::ImportReading{"Reading 2501 of 10000 files", 0.25, 2500, 10000};
    ImportSheet sheet (*model);
    EXPECT_TRUE (sheet.showsReading());
    EXPECT_EQ (sheet.getNumRows(), 0);
    EXPECT_EQ (sheet.bodyHeight(), 120);
    EXPECT_EQ (sheet.readingText(), "Reading 2501 of 10000 files");
    EXPECT_EQ (sheet.countText(), "10000 found");
    EXPECT_FALSE (sheet.getSaveButton().isEnabled());

    // The bar under the status line is filled a quarter of its width.
    const auto image = renderSheet (sheet, "import-sheet-reading");
    // For a bar a quarter full, a point 60 pixels along must be filled and one 400 along must
    // still show the border colour.
    const auto barY = 44 + 40 + 20 + 3;
    EXPECT_FALSE (near (image.getPixelAt (18 + 60, barY), Theme::border()));
    EXPECT_TRUE (near (image.getPixelAt (18 + 400, barY), Theme::border()));

    // Return has nothing to add; Escape stops the import.
    sheet.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (model->importReading.has_value());
    EXPECT_FALSE (model->importReview.has_value());
    sheet.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (model->importReading.has_value());

    // Rows waiting are shown rather than the reading of more.
    offer (2);
    model->importReading = PlayerModel::ImportReading{"Reading 1 of 5 files", 0.0, 0, 5};
    ImportSheet withRows (*model);
    EXPECT_FALSE (withRows.showsReading());
    EXPECT_EQ (withRows.getNumRows(), 2);
}
} // namespace tarnwick::test
