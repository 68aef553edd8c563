#include "sidebar/ImportSheet.h"
#include "sidebar/LinkToolSheet.h"
#include "sidebar/PromptOverlay.h"
#include "sidebar/SheetFixture.h"

namespace tarnwick::test
{
namespace
{
/** The link-tool sheet on the model's own web import, with the overlay refreshed
    after every change message as the main component does. The yt-dlp that
    runs is the system's; the page lies on a port where nothing listens, so
    every run fails at once without leaving this computer. */
class LinkToolOverlayTest : public SheetFixture, private juce::ChangeListener
{
protected:
    void SetUp() override
    {
        SheetFixture::SetUp();
        if (model->ytDlpPath().isEmpty())
            GTEST_SKIP() << "no yt-dlp on this computer";

        overlay = std::make_unique<PromptOverlay> (*model);
        overlay->setSize (900, 700);
        model->addChangeListener (this);
    }

    void TearDown() override
    {
        if (model != nullptr)
            model->removeChangeListener (this);
        overlay.reset();
        SheetFixture::TearDown();
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { overlay->refresh(); }

    LinkToolSheet* linkSheet() const { return dynamic_cast<LinkToolSheet*> (overlay->getSheet()); }

    void askForTheTool()
    {
        model->linkToolPrompt = PlayerModel::LinkToolPrompt{link, std::nullopt, false, 0};
        model->sendChangeMessage();
        ASSERT_TRUE (runUntil ([this] { return linkSheet() != nullptr; }));
    }

    const juce::String link{"http://127.0.0.1:9/watch?v=1"};
    std::unique_ptr<PromptOverlay> overlay;
};
} // namespace

TEST_F (LinkToolOverlayTest, getYtDlpRetriesTheLinkAndShowsItsNewFailure)
{
    askForTheTool();
    auto* sheet = linkSheet();
    EXPECT_EQ (sheet->getPage(), LinkToolSheet::Intro);
    EXPECT_EQ (sheet->getWidth(), 460);

    sheet->save();
    ASSERT_TRUE (runUntil (
        [this] { return linkSheet() != nullptr && linkSheet()->getPage() == LinkToolSheet::Done; }));

    // The retry took the prompt away; the sheet stays to say so.
    EXPECT_FALSE (model->linkToolPrompt.has_value());
    EXPECT_TRUE (overlay->isVisible());

    ASSERT_TRUE (runUntil (
        [this] { return linkSheet() != nullptr && linkSheet()->getPage() == LinkToolSheet::Failure; },
        60000));
    EXPECT_EQ (linkSheet()->getSheetTitle(), "That link didn't import");
    ASSERT_TRUE (model->linkToolPrompt.has_value());
    EXPECT_EQ (model->linkToolPrompt->failureNumber, 1);

    linkSheet()->cancel();
    ASSERT_TRUE (runUntil ([this] { return !overlay->isVisible(); }));
    EXPECT_FALSE (model->linkToolPrompt.has_value());
    EXPECT_FALSE (model->hasPendingPrompt());
}

TEST_F (LinkToolOverlayTest, aSheetOpenedAfterTheRetryNeverAsksForTheToolAgain)
{
    askForTheTool();
    linkSheet()->save();
    ASSERT_TRUE (runUntil (
        [this] { return linkSheet() != nullptr && linkSheet()->getPage() == LinkToolSheet::Done; }));

    // Another import's naming sheet takes the place of "All done".
    model->importReview = std::vector<AddedFile>{offeredRow ("/nowhere/take.wav", "take")};
    model->sendChangeMessage();
    ASSERT_TRUE (runUntil ([this] { return dynamic_cast<ImportSheet*> (overlay->getSheet()) != nullptr; }));
    model->importReview.reset();
    model->sendChangeMessage();
    deliverPostedMessages();
    if (!model->linkToolPrompt)
    {
        EXPECT_EQ (overlay->getSheet(), nullptr) << "a sheet came back for a prompt the retry had answered";
    }

    // What follows is the retried link's own failure, never "yt-dlp is missing".
    ASSERT_TRUE (runUntil (
        [this]
        { return overlay->getKind() != PromptOverlay::SheetKind::importReview && model->linkToolPrompt; },
        60000));
    ASSERT_TRUE (runUntil ([this] { return linkSheet() != nullptr; }));
    EXPECT_EQ (linkSheet()->getPage(), LinkToolSheet::Failure);
    EXPECT_TRUE (model->linkToolPrompt->failure.has_value());
}
} // namespace tarnwick::test
