/*
 * Checks a link entry field against the fixture's model, without a window or a real download. The
 * tests type into the field's editor or write the model's busy text and progress, then read the
 * result from the components, a rendered image or the model's notice. Key presses need the message
 * loop to run before their effect shows, while busy changes need refresh(). The bar moves with
 * timerCallback(), which the tests call by hand so that each tick can be computed.
 */
#include "sidebar/LinkField.h"
#include "sidebar/SidebarFixture.h"

namespace tarnwick::test
{
class LinkFieldTest : public SidebarFixture
{
protected:
    void SetUp() override
    {
        makeModel (makeStore());
        field = std::make_unique<LinkField> (*model);
        field->setSize (238, 28);
    }

    void TearDown() override
    {
        // The field was built on *model, so it goes before the base class takes its own state
        // down.
        field.reset();
        SidebarFixture::TearDown();
    }

    // An empty text means not busy and brings the editor back; a progress of -1.0 means that no
    // fraction is known.
    void setBusy (const juce::String& text, double progress)
    {
        model->busyText = text;
        model->busyProgress = progress;
        field->refresh();
    }

    /** Types the text and presses Return, letting the posted key messages arrive. */
    void enter (const juce::String& text)
    {
        auto& editor = field->getEditor();
        editor.setText (text, true);
        editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        runMessageLoop (30);
    }

    std::unique_ptr<LinkField> field;
};

TEST_F (LinkFieldTest, returnImportsTheTrimmedTextAndEmptiesTheField)
{
    EXPECT_EQ (field->getTooltip(), "Paste a link and press Return");
    EXPECT_EQ (field->getEditor().getTextToShowWhenEmpty(),
               juce::String::fromUTF8 ("Paste a link\xe2\x80\xa6"));

    // The notice serves as the probe for the import: refused text leaves one, so its absence after
    // each blank shows that the import was not called.
    for (const auto* blank : {"", "   ", " \t "})
    {
        enter (blank);
        EXPECT_FALSE (model->infoMessage.has_value()) << "nothing is imported from '" << blank << "'";
    }

    // A text the link import does not take is refused with a notice, so the
    // import saw it; the field is emptied either way.
    enter ("   not a link at all   ");
    EXPECT_TRUE (model->infoMessage.has_value());
    EXPECT_EQ (field->getEditor().getText(), "");

    field->getEditor().setText ("half typed", true);
    field->getEditor().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    runMessageLoop (30);
    EXPECT_EQ (field->getEditor().getText(), "") << "Escape empties the field";
}

TEST_F (LinkFieldTest, whileBusyTheStatusReplacesTheFieldAndTheCrossCancels)
{
    EXPECT_TRUE (field->getEditor().isVisible());
    EXPECT_FALSE (field->getCancelButton().isVisible());
    EXPECT_FALSE (field->isAnimating());
    // In a field 238 wide the editor keeps 34 free on the left and 12 on the right, 238 - 34 - 12
    // = 192. The 16-high cross is centred in the height of 28, (28 - 16) / 2 = 6.
    EXPECT_EQ (field->getEditor().getBounds(), juce::Rectangle<int> (34, 4, 192, 20));
    EXPECT_EQ (field->getCancelButton().getBounds(), juce::Rectangle<int> (213, 6, 16, 16));

    setBusy ("Downloading", 0.4);
    EXPECT_FALSE (field->getEditor().isVisible());
    EXPECT_TRUE (field->getCancelButton().isVisible());
    EXPECT_EQ (field->getCancelButton().getTooltip(), "Cancel");
    EXPECT_TRUE (field->isAnimating());
    EXPECT_EQ (field->getProgressDisplayed(), -1.0) << "no bar before the first tick";

    // The bar eases towards the reported fraction, 12 % of the distance per tick.
    field->timerCallback();
    // The first tick starts from 0, not from the -1.0 shown before it: 0.4 * 0.12 = 0.048. The
    // second adds 0.352 * 0.12 and reaches about 0.090.
    EXPECT_NEAR (field->getProgressDisplayed(), 0.4 * 0.12, 1e-9);
    auto previous = field->getProgressDisplayed();
    // With this tick the easing has run 41 times and stands near 0.398, still short of 0.4, so
    // every step must show growth.
    for (int tick = 0; tick < 40; ++tick)
    {
        field->timerCallback();
        EXPECT_GT (field->getProgressDisplayed(), previous);
        EXPECT_LE (field->getProgressDisplayed(), 0.47);
        previous = field->getProgressDisplayed();
    }

    SchemeRestorer restore;
    // At about 0.398 the fill ends well before x = 200, so the two bar samples lie on either side
    // of its end.
    for (const auto dark : {false, true})
    {
        Theme::setDark (dark);
        field->applyTheme();
        auto image = render (*field, 238, 28);
        saveArtefact (image, "link-field-busy");
        EXPECT_GT (pixelsUnlike (image, {34, 4, 120, 18}, Theme::surface()), 0) << "the status text";
        EXPECT_LT (closestDistance (image, {6, 23, 60, 3}, Theme::fillInk()), 40) << "the filled bar";
        EXPECT_TRUE (near (image.getPixelAt (200, 24),
                           Theme::surface().overlaidWith (Theme::border().withAlpha ((juce::uint8)0x99)), 6))
            << "the bar's empty part";
    }

    setBusy ("Contacting the site", -1.0);
    field->timerCallback();
    EXPECT_EQ (field->getProgressDisplayed(), -1.0) << "no bar without a fraction";

    // Cleared first, so that a true value can come only from the click.
    model->cancelRequested = false;
    test::click (field->getCancelButton(), {8, 8}, {8, 8});
    EXPECT_TRUE (model->cancelRequested.load());

    setBusy ({}, -1.0);
    EXPECT_TRUE (field->getEditor().isVisible());
    EXPECT_FALSE (field->getCancelButton().isVisible());
    EXPECT_FALSE (field->isAnimating());

    // The easing starts from nothing at each new busy spell.
    setBusy ("Downloading", 0.9);
    field->timerCallback();
    EXPECT_NEAR (field->getProgressDisplayed(), 0.9 * 0.12, 1e-9);
}

TEST_F (LinkFieldTest, theMenuOffersTheUpdateOnlyWithTheToolAndPasteAndGoAlways)
{
    auto menu = field->contextMenu();
    std::vector<std::pair<juce::String, bool>> items;
    juce::PopupMenu::MenuItemIterator it (menu);
    while (it.next())
        items.emplace_back (it.getItem().text, it.getItem().isEnabled);

    // Whether yt-dlp is found depends on the computer running the test, so either form of the
    // first item is accepted.
    if (model->ytDlpPath().isEmpty())
    {
        ASSERT_EQ (items.size(), 2u);
        EXPECT_EQ (items[0], std::pair (juce::String ("yt-dlp not found"), false));
    }
    else
    {
        EXPECT_EQ (items[0].first, juce::String::fromUTF8 ("Update yt-dlp\xe2\x80\xa6"));
    }
    EXPECT_EQ (items[1], std::pair (juce::String ("Paste and Go"), true));

    // An empty outcome stands for success and gets a fixed sentence; other text is shown as it is.
    LinkField::showUpdateOutcome (*model, {});
    EXPECT_EQ (model->infoMessage, juce::String ("yt-dlp is up to date."));
    LinkField::showUpdateOutcome (*model, "yt-dlp couldn't be updated. Try again later.");
    EXPECT_EQ (model->infoMessage, juce::String ("yt-dlp couldn't be updated. Try again later."));
    runMessageLoop (400);
    EXPECT_TRUE (model->infoMessage.has_value()) << "the outcome stays until another notice";
}

TEST_F (LinkFieldTest, narrowFieldsKeepTheirPartsInside)
{
    // The side margins take 34 + 12 = 46, so no width is left for the editor from there down. Its
    // x then moves right by half the shortfall: at 33 it is 34 + 13 / 2 = 40 in whole numbers, at
    // 0 it is 57.
    for (const auto width : {0, 10, 33, 46})
    {
        field->setSize (width, 28);
        EXPECT_GE (field->getEditor().getWidth(), 0);
        EXPECT_EQ (field->getEditor().getX(), 34 + (46 - width) / 2) << width;
        render (*field, width, 28);
    }
}
} // namespace tarnwick::test
