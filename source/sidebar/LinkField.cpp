/*
 * Runs a box that is in one of two states, chosen by whether the model has a busy text: an editor
 * for a pasted link, or a status line with a progress bar and a cancel button. Return and the
 * menu's paste both end in submit, which gives the trimmed text to the model. A later refresh
 * swaps the visible children and starts or stops the timer. The editor's visibility is itself the
 * record of the state last shown, so no separate flag is kept. While busy, the timer steps update
 * the bar from the model's progress.
 */
#include "sidebar/LinkField.h"

#include "platform/Utf8Text.h"
#include "sidebar/Menus.h"
#include "ui/Theme.h"

namespace tarnwick
{
namespace
{
constexpr int animationIntervalMs = 33;
} // namespace

LinkField::LinkField (PlayerModel& playerModel) : model (playerModel)
{
    setTooltip ("Paste a link and press Return");

    editor.setFont (Theme::font (11, 0));
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setBorder ({0, 0, 0, 0});
    editor.setIndents (2, 0);
    editor.setJustification (juce::Justification::centredLeft);
    editor.setSelectAllWhenFocused (true);
    editor.setEscapeAndReturnKeysConsumed (true);
    editor.onReturnKey = [this] { submit(); };
    editor.onEscapeKey = [this]
    {
        editor.setText ({}, true);
        editor.giveAwayKeyboardFocus();
    };
    addAndMakeVisible (editor);

    cancelButton.setStrokeScale (1.0f);
    cancelButton.setTooltip ("Cancel");
    cancelButton.onClick = [this] { model.cancelLinkImport(); };
    addChildComponent (cancelButton);

    applyTheme();
    // Comes after addAndMakeVisible, because refresh reads the editor's visibility as the state
    // last shown. If the model is already busy at this point, the box switches to its status at
    // once.
    refresh();
}

LinkField::~LinkField()
{
    stopTimer();
}

bool LinkField::isBusy() const
{
    return model.busyText.isNotEmpty();
}

void LinkField::refresh()
{
    const auto busy = isBusy();
    // The editor should be visible exactly when the model is not busy, so equal values mean the
    // box is out of step: visible and busy (work has begun), or hidden and idle (work has ended).
    const auto changed = editor.isVisible() == busy;

    if (changed)
    {
        editor.setVisible (!busy);
        cancelButton.setVisible (busy);

        if (busy)
        {
            editor.giveAwayKeyboardFocus();
            progress = {};
            // A negative value draws no bar, so the end of the previous job's bar can't flash up
            // before the first timer step.
            progressDisplayed = -1.0;
            startTimer (animationIntervalMs);
        }
        else
        {
            stopTimer();
        }
    }

    // At rest the field shows its editor alone; busy, its progress follows the change messages.
    cancelButton.setCustomColour (Theme::mutedInk());
    if (!busy && !changed)
        return;
    cancelButton.repaint();
    repaint();
}

void LinkField::applyTheme()
{
    editor.setColour (juce::TextEditor::textColourId, Theme::ink());
    // A colour set on a TextEditor applies to text inserted later; text already typed has to be
    // recoloured separately.
    editor.applyColourToAllText (Theme::ink(), true);
    editor.setTextToShowWhenEmpty (juce::String::fromUTF8 ("Paste a link\xe2\x80\xa6"), Theme::mutedInk());
    repaint();
}

void LinkField::submit()
{
    const auto text = editor.getText().trim();

    if (text.isEmpty())
    {
        editor.giveAwayKeyboardFocus();
        return;
    }

    // The text was copied above, so the editor can be emptied before the import starts and is
    // blank when it next appears.
    editor.setText ({}, true);
    editor.giveAwayKeyboardFocus();
    model.importLink (text);
}

void LinkField::timerCallback()
{
    progressDisplayed = smoothProgress (progress, model.busyProgress);
    repaint();
}

//==============================================================================
juce::PopupMenu LinkField::contextMenu()
{
    // The menu is shown asynchronously and an update reports back later still, so its actions hold
    // weak references and do nothing if the model or the field has gone by then.
    auto weakModel = model.weakReference();
    juce::Component::SafePointer<LinkField> field (this);

    const auto toolPath = model.ytDlpPath();
    // The absolute-path test comes first because juce::File expects a full path and asserts on a
    // relative one.
    const auto haveTool = toolPath.isNotEmpty() && juce::File::isAbsolutePath (toolPath) &&
                          juce::File (toolPath).existsAsFile();

    juce::PopupMenu menu;
    menu.addItem (haveTool ? juce::String::fromUTF8 ("Update yt-dlp\xe2\x80\xa6")
                           : juce::String ("yt-dlp not found"),
                  haveTool, false,
                  [weakModel]
                  {
                      if (auto* m = weakModel.get())
                          m->updateYtDlp (
                              [weakModel] (juce::String outcome)
                              {
                                  if (auto* done = weakModel.get())
                                      showUpdateOutcome (*done, outcome);
                              });
                  });

    menu.addItem ("Paste and Go",
                  [field]
                  {
                      if (field != nullptr)
                      {
                          field->editor.setText (platform::checkedText (juce::SystemClipboard::getTextFromClipboard()), true);
                          field->submit();
                      }
                  });

    return menu;
}

void LinkField::showUpdateOutcome (PlayerModel& model, const juce::String& outcome)
{
    model.showInfoMessageUntilReplaced (outcome.isNotEmpty() ? outcome
                                                             : juce::String ("yt-dlp is up to date."));
}

void LinkField::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        contextMenu().showMenuAsync (Menus::optionsAtMouse());
        return;
    }

    if (editor.isVisible())
        editor.grabKeyboardFocus();
}

//==============================================================================
void LinkField::paint (juce::Graphics& g)
{
    const auto width = (float)getWidth();
    const auto height = (float)getHeight();
    const auto busy = isBusy();

    g.setColour (Theme::surface());
    g.fillRoundedRectangle ({0.0f, 0.0f, width, height}, 8.0f);

    // The bar is 4 high and starts 5.5 above the bottom edge, which leaves 1.5 below it; a box
    // lower than 4 gets none.
    if (busy && progressDisplayed >= 0.0 && getHeight() >= 4)
        drawProgressBar (g, {6.0f, height - 5.5f, juce::jmax (0.0f, width - 12.0f), 4.0f}, progressDisplayed,
                         2.0f);

    const auto focused = !busy && editor.hasKeyboardFocus (true);
    g.setColour (focused ? Theme::mutedInk() : Theme::border());
    g.drawRoundedRectangle ({0.5f, 0.5f, juce::jmax (0.0f, width - 1.0f), juce::jmax (0.0f, height - 1.0f)},
                            8.0f, 1.0f);

    const auto w = getWidth();
    const auto h = getHeight();
    // The integer division places the glyph: from a width of 38 up, (14 - 13) / 2 is 0 and x stays
    // 12. At height 30, y is 17 / 2 = 8.
    drawGlyph (g, GlyphKind::Link,
               {(float)((juce::jmin (juce::jmax (0, w - 24), 14) - 13) / 2 + 12),
                (float)((juce::jmax (0, h) - 13) / 2), 13.0f, 13.0f},
               Theme::mutedInk(), 0.8f);

    if (busy)
    {
        g.setColour (Theme::ink());
        g.setFont (Theme::font (11, 0));
        g.drawText (model.busyStatusText(), 34, 0, juce::jmax (0, juce::jmax (0, w - 46) - 22),
                    juce::jmax (0, h - 3), juce::Justification::centredLeft, true);
    }
}

void LinkField::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    const auto editorWidth = juce::jmax (0, w - 46);
    // From a width of 46 up the bracket is zero and the editor starts at 34, the same x as the
    // busy text. At width 40 its width is 0 and it shifts by 6 / 2 to 37.
    editor.setBounds (34 + (editorWidth - w + 46) / 2, (h - 20) / 2, editorWidth, 20);

    const auto e = juce::jmax (0, w - 16);
    const auto m = juce::jmin (e, 18);
    // At width 200, e is 184 and m is 18, so x is 184 + 8 + 1 - 18 = 175. The busy text ends at 34
    // + 132 = 166, short of the button.
    cancelButton.setBounds (e + 8 + (m - 16) / 2 - m, (h - 16) / 2, 16, 16);
}
} // namespace tarnwick
