/*
 * Checks the sidebar's record row from its idle look to a finished recording. The text test calls
 * the title function alone, while the others build a model and then a row on it, so the model has
 * to exist first and outlive the row. The two recording tests need a sound server: they play a
 * generated tone into a test sink, wait on the model's recorder, and compare the row's animation,
 * pixels and menu with it. One recording ends through the context menu and leaves nothing to
 * review, the other ends by a second click and reaches the import review.
 */
#include "sidebar/RecordRow.h"
#include "sidebar/SidebarFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestSoundServer.h"

namespace tarnwick::test
{
namespace
{
// juce::String's plain char constructor expects ASCII, so text with the bytes of a dash has to be
// decoded explicitly.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

const juce::Colour accent (0xffc8402f);
} // namespace

TEST (RecordRowText, elapsedTimeInMinutesAndSecondsBeforeStopAndSave)
{
    // Fractions of a second are cut, not rounded: 59.99 stays 0:59. Minutes run on past the hour:
    // 4000.5 gives 66 whole minutes (3960 s) and 40 s, hence 66:40.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0:00"}, {59.99, "0:59"}, {75.9, "1:15"}, {3600.0, "60:00"}, {4000.5, "66:40"}};
    for (const auto& [seconds, time] : cases)
        EXPECT_EQ (RecordRow::recordingTitle (seconds), utf8 (time) + utf8 ("  \xe2\x80\x94  Stop & Save"));
}

class RecordRowTest : public SidebarFixture
{
protected:
    void makeRow (SystemAudioRecorder::Options recorder = {})
    {
        auto options = fastOptions();
        options.recorder = std::move (recorder);
        makeModel (makeStore(), options);
        row = std::make_unique<RecordRow> (*model);
        row->setSize (238, 40);
    }

    void TearDown() override
    {
        // The row was built on *model, so it goes before the base fixture cleans up.
        row.reset();
        SidebarFixture::TearDown();
    }

    std::unique_ptr<RecordRow> row;
};

TEST_F (RecordRowTest, idleItInvitesToRecordAndARightClickOffersNothing)
{
    makeRow();
    EXPECT_EQ (row->getTooltip(), "Record what this computer is playing, straight into the library");
    EXPECT_EQ (row->contextMenu().getNumItems(), 0);
    EXPECT_FALSE (row->isAnimating());

    SchemeRestorer restore;
    for (const auto dark : {false, true})
    {
        Theme::setDark (dark);
        auto image = render (*row, 238, 40);
        saveArtefact (image, "record-row-idle");
        EXPECT_TRUE (near (image.getPixelAt (200, 20), Theme::surface()));
        EXPECT_TRUE (near (image.getPixelAt (22, 20), accent, 4)) << "the dot at full strength";
        // Text is looked for as the closest pixel in a region, since the exact place of a glyph's
        // solid pixels depends on the font.
        EXPECT_LT (closestDistance (image, {42, 12, 120, 16}, Theme::ink()), 40) << "Record system audio";

        row->mouseEnter (mouseAt (*row, 5.0f, 5.0f, {}));
        EXPECT_TRUE (near (render (*row, 238, 40).getPixelAt (200, 20), Theme::surfaceHover()));
        // The exit point lies below the 40-pixel row. Leaving here also means the dark pass starts
        // without the hover fill.
        row->mouseExit (mouseAt (*row, 5.0f, 50.0f, {}));
    }
}

TEST_F (RecordRowTest, recordsWhatTheDevicePlaysWithTimeWaitingTextAndMeter)
{
    if (testSoundServer().isEmpty())
        GTEST_SKIP() << "no test sound server (scripts/test-services sets PULSE_SERVER)";
    TestSink sink;
    ASSERT_TRUE (sink.isValid());
    makeRow (sink.recorderOptions());

    // Started elsewhere (the waveform's banner, a streaming link): the row still animates.
    ASSERT_EQ (model->startRecording(), "");
    row->refresh();
    EXPECT_TRUE (row->isAnimating());

    SchemeRestorer restore;
    // A block 30 high centred in 40 starts at y = 5, so the waiting text is searched from y = 21
    // and the meter in the three rows from y = 26.
    const auto top = (40 - 30) / 2;
    auto waiting = render (*row, 238, 40);
    saveArtefact (waiting, "record-row-waiting");
    // Both forms pass: the half-transparent colour as painted, or the same colour already blended
    // over the window.
    EXPECT_TRUE (near (waiting.getPixelAt (200, 3), Theme::surfaceActive().withAlpha ((juce::uint8)0x80)) ||
                 near (waiting.getPixelAt (200, 3),
                       Theme::window().overlaidWith (Theme::surfaceActive().withAlpha ((juce::uint8)0x80))));
    EXPECT_LT (closestDistance (waiting, {42, top + 16, 120, 14}, Theme::mutedInk()), 40)
        << "Waiting for audio";
    EXPECT_GT (closestDistance (waiting, {42, top + 21, 150, 3}, accent), 60) << "no meter yet";

    const auto tone = folder.child ("tone.wav");
    // A sine of amplitude 0.8 has an RMS of about 0.57, which leaves room above the 0.3 the level
    // has to pass below.
    writeWav (tone, 44100.0, 2, 44100, 16,
              [] (int, juce::int64 frame) {
                  return 0.8f * (float)std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 *
                                                 (double)frame / 44100.0);
              });
    // The tone plays on in the background, because the meter has to be rendered while sound is
    // still arriving.
    const auto player = sink.startPlaying (tone);
    ASSERT_NE (player, nullptr);
    // Having heard audio is not enough for the picture: the level must be up as well, or there
    // could be no accent pixels to find.
    ASSERT_TRUE (
        runUntil ([this] { return model->recorder.hasHeardAudio() && model->recorder.getLevel() > 0.3f; }));

    for (const auto dark : {false, true})
    {
        Theme::setDark (dark);
        auto heard = render (*row, 238, 40);
        saveArtefact (heard, "record-row-recording");
        EXPECT_LT (closestDistance (heard, {42, top + 21, 60, 3}, accent), 30) << "the level meter";
        // The background is sampled from the same image, away from the text, so the check holds
        // whatever fill the row has in this scheme.
        EXPECT_GT (pixelsUnlike (heard, {42, top, 150, 16}, heard.getPixelAt (230, 3)), 0)
            << "time and Stop & Save";
    }
    player->waitForProcessToFinish (5000);

    // The right button throws it away: no sheet follows.
    auto menu = row->contextMenu();
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Cancel Recording (discard)");
    // The item's action is called directly, so no menu has to be opened on a screen.
    items.getItem().action();
    EXPECT_FALSE (model->recorder.isRecording());
    // Calling the timer by hand lets the row notice the end at once, without waiting for a tick.
    row->timerCallback();
    EXPECT_FALSE (row->isAnimating()) << "the timer stops with the recording";
    // An absence proves something only after messages had time to arrive, hence 200 ms of message
    // loop before the check.
    runMessageLoop (200);
    EXPECT_FALSE (model->importReview.has_value());
}

TEST_F (RecordRowTest, aClickStartsAndASecondClickStopsAndOffersTheRecording)
{
    if (testSoundServer().isEmpty())
        GTEST_SKIP() << "no test sound server (scripts/test-services sets PULSE_SERVER)";
    TestSink sink;
    ASSERT_TRUE (sink.isValid());
    makeRow (sink.recorderOptions());

    test::click (*row, {100, 20}, {100, 20});
    ASSERT_TRUE (model->recorder.isRecording());
    EXPECT_TRUE (row->isAnimating());

    const auto tone = folder.child ("tone.wav");
    writeWav (tone, 44100.0, 2, 22050, 16,
              [] (int, juce::int64 frame) {
                  return 0.5f * (float)std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 *
                                                 (double)frame / 44100.0);
              });
    ASSERT_TRUE (sink.play (tone));
    ASSERT_TRUE (runUntil ([this] { return model->recorder.hasHeardAudio(); }));

    test::click (*row, {100, 20}, {100, 20});
    EXPECT_FALSE (model->recorder.isRecording());
    // No timer call is needed on this path: after its own click the row has already stopped
    // animating.
    EXPECT_FALSE (row->isAnimating());
    // Recording is over as soon as the click returns, but the review arrives later, so it is
    // waited for with a long limit of 30 s.
    ASSERT_TRUE (runUntil ([this] { return model->importReview.has_value(); }, 30000));
    EXPECT_EQ (model->importSheetTitle, "Name Recording");
    model->cancelImport();
}
} // namespace tarnwick::test
