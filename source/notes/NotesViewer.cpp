/*
 * Sets up and places the viewer's header, canvas and control bar, paints the text and lines round
 * them, and decides when the cards need a new layout. Buttons and keys act on the model, the
 * search text or the camera; refresh() reads the model back and calls rebuildLayout() only when
 * the fingerprint differs. Showing the viewer, resizing it or moving the close button's anchor
 * leads into refresh() as well, which lays out nothing while hidden. paint() takes positions from
 * the child components, so it relies on resized() having placed them.
 */
#include "notes/NotesViewer.h"

#include "notes/NotesFocus.h"
#include "notes/NotesLook.h"
#include "ui/Glyphs.h"
#include "ui/Theme.h"

namespace tarnwick
{
namespace
{
/** The arrangement of each button, in screen order. */
constexpr int buttonArrangements[] = {0, 1, 2, 5, 3, 4};

constexpr int margin = 18;
constexpr int headerBand = 50;
constexpr int canvasTop = 52;
constexpr int controlBarHeight = 46;
/** The control bar keeps this far from the back-to-player button. */
constexpr int barToButtonGap = 24;

// Only exactly 1 takes the singular, so 0 gives "0 notes". The words bring their own leading
// space.
juce::String counted (int n, const char* singular, const char* plural)
{
    return juce::String (n) + (n == 1 ? singular : plural);
}

/** Takes up to `wanted` pixels from the right end of the room that is left
    (x from `left`, `right` wide), then a gap; the item keeps its size and is
    centred on the room it got when that was less. */
juce::Rectangle<int> takeFromRight (int left, int& right, int wanted, int gap, int y, int height)
{
    // With left 18, right 964 and wanted 240, the item starts at 18 + 964 - 240 = 742, and a gap
    // of 18 leaves right at 706. With only 100 left it keeps its width of 240 and starts at 18 +
    // (100 - 240) / 2 = -52.
    const auto taken = juce::jmin (wanted, right);
    const auto roomX = left + right - taken;
    right -= taken;
    // The gap is cut to what is left, so right never falls below 0 for the next item.
    right -= juce::jmin (gap, right);
    return {roomX + (taken - wanted) / 2, y, wanted, height};
}
} // namespace

NotesViewer::NotesViewer (PlayerModel& playerModel)
    : model (playerModel), canvas (std::make_unique<Canvas> (*this)), controlBar (playerModel, true)
{
    // Added first, so the other children lie in front of it.
    addAndMakeVisible (*canvas);

    closeButton.setBackToPlayer (true);
    closeButton.setTooltip ("Back to the player (Esc)");
    closeButton.onClick = [this] { model.setNotesViewerOpen (false); };
    addAndMakeVisible (closeButton);

    // A button's index is not its arrangement number: the fourth button sets arrangement 5. Each
    // callback therefore captures the number itself.
    for (auto arrangement : buttonArrangements)
    {
        auto button = std::make_unique<SmallButton> (arrangementName (arrangement));
        button->onClick = [this, arrangement] { model.setNotesViewerArrangement (arrangement); };
        addAndMakeVisible (*button);
        arrangementButtons.push_back (std::move (button));
    }

    addAndMakeVisible (controlBar);

    resetButton.setTooltip ("Frame every note (F)");
    resetButton.onClick = [this] { frameAll (true); };
    addAndMakeVisible (resetButton);

    searchField.setTextToShowWhenEmpty ("Search notes, tags, tracks", Theme::mutedInk());
    searchField.setFont (Theme::font (11.0f, 0));
    // Half transparent, because paint() draws the search glyph in the parent, beneath the field.
    searchField.setColour (juce::TextEditor::backgroundColourId,
                           Theme::window().withAlpha ((juce::uint8)0x80));
    searchField.setColour (juce::TextEditor::outlineColourId, Theme::border());
    searchField.setColour (juce::TextEditor::focusedOutlineColourId, Theme::mutedInk());
    searchField.setColour (juce::TextEditor::textColourId, Theme::ink());
    // The glyph covers x 8 to 19 inside the field; the text starts clear of it at 24.
    searchField.setIndents (24, 0);
    searchField.setJustification (juce::Justification::centredLeft);
    // Keeps Esc and Return from travelling on to the parents after the field has handled them.
    searchField.setEscapeAndReturnKeysConsumed (true);
    searchField.onTextChange = [this]
    {
        clearButton.setVisible (searchField.getText().isNotEmpty());
        applySearch();
    };
    searchField.onReturnKey = [this] { returnKeyboardFocus (searchField); };
    searchField.onEscapeKey = [this]
    {
        // Tested before the text is cleared, or every Esc would close the viewer. With text
        // present, Esc only empties the field and gives the focus back.
        if (searchField.getText().isEmpty())
            model.setNotesViewerOpen (false);
        searchField.setText ({}, true);
        returnKeyboardFocus (searchField);
    };
    addAndMakeVisible (searchField);

    clearButton.setStrokeScale (0.8f);
    clearButton.setCustomColour (Theme::mutedInk());
    // The true asks for a change notice, so onTextChange hides this button and restores the dimmed
    // cards.
    clearButton.onClick = [this] { searchField.setText ({}, true); };
    // Starts hidden, as the field is empty, and is added after the field because it lies on top of
    // it.
    addChildComponent (clearButton);

    updateArrangementButtons();
    setVisible (false);
}

NotesViewer::~NotesViewer()
{
    stopTimer();
}

std::unique_ptr<juce::ComponentTraverser> NotesViewer::createKeyboardFocusTraverser()
{
    return std::make_unique<NoDefaultFocus>();
}

//==============================================================================
void NotesViewer::updateArrangementButtons()
{
    // Both lists share one order, so index i names the same button in each.
    for (size_t i = 0; i < arrangementButtons.size(); ++i)
    {
        arrangementButtons[i]->setActive (buttonArrangements[i] == model.notesViewerArrangement);
        arrangementButtons[i]->repaint();
    }
}

void NotesViewer::refresh()
{
    // Done even while hidden, so the buttons and the bar are up to date when the viewer is shown.
    updateArrangementButtons();
    controlBar.refresh();

    if (!isVisible())
        return;

    const auto newFingerprint =
        layoutFingerprint (model.store->document().tracks, model.notesViewerArrangement, canvas->getWidth(),
                           canvas->getHeight());
    if (newFingerprint != fingerprint)
    {
        // Stored before the rebuild, so that later refreshes do not ask again for a layout still
        // being made on the thread.
        fingerprint = newFingerprint;
        rebuildLayout();
    }

    // The timer stops itself at rest, so a refresh during playback sets it going again.
    if (model.playing)
        startTimer (16);
    repaint();
}

void NotesViewer::visibilityChanged()
{
    if (!isVisible())
    {
        stopTimer();

        // A layout on its way is not waited for; the next showing lays out anew.
        if (layoutPending)
        {
            // The new generation makes the pending result go unused. The fingerprint already names
            // that layout, so it is zeroed too; otherwise the next showing would find no change
            // and keep the old cards.
            ++layoutGeneration;
            layoutPending = false;
            fingerprint = 0;
        }
        layoutThread.reset();
        return;
    }

    frameOnNextLayout = true;
    refresh();
    // Needed even when refresh() rebuilt nothing: each showing starts with all sections in view,
    // without a glide.
    frameAll (false);
    startTimer (16);
}

void NotesViewer::applyTheme()
{
    searchField.setColour (juce::TextEditor::backgroundColourId,
                           Theme::window().withAlpha ((juce::uint8)0x80));
    searchField.setColour (juce::TextEditor::outlineColourId, Theme::border());
    searchField.setColour (juce::TextEditor::textColourId, Theme::ink());
    searchField.setTextToShowWhenEmpty ("Search notes, tags, tracks", Theme::mutedInk());
    // The text colour set above applies only to text entered later; this recolours what is already
    // there.
    searchField.applyColourToAllText (Theme::ink());
    clearButton.setCustomColour (Theme::mutedInk());
    clearButton.repaint();
    repaint();
}

void NotesViewer::setCloseButtonAnchor (juce::Rectangle<int> anchor)
{
    if (anchor == closeButtonAnchor)
        return;
    closeButtonAnchor = anchor;
    // The viewer's own size has not changed, so JUCE would not call this by itself.
    resized();
}

juce::String NotesViewer::summaryText() const
{
    // Uses noteCount rather than the number of cards, as a note has a card in every section it
    // belongs to.
    return counted (noteCount, " note", " notes") + NotesLook::utf8 (" \xc2\xb7 ") +
           counted (trackCount, " track", " tracks");
}

//==============================================================================
int NotesViewer::headerRight() const
{
    // A width measured from the left margin, not an x position: 1000 px gives 964, and the right
    // edge is at 18 + 964 = 982.
    return juce::jmax (0, getWidth() - 2 * margin);
}

void NotesViewer::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto headerHeight = juce::jmin (headerBand, juce::jmax (0, h));
    const auto itemY = (headerHeight - 22) / 2;
    auto right = headerRight();

    resetButton.setBounds (takeFromRight (margin, right, resetButton.getIdealWidth(), 10, itemY, 22));
    searchField.setBounds (takeFromRight (margin, right, 240, 18, itemY, 22));
    clearButton.setBounds (searchField.getX() + 222, searchField.getY() + 4, 14, 14);

    // Placed from the right, hence in reverse, so that the row reads in the order of
    // buttonArrangements.
    for (auto it = arrangementButtons.rbegin(); it != arrangementButtons.rend(); ++it)
        (*it)->setBounds (takeFromRight (margin, right, (*it)->getIdealWidth(), 4, itemY, 22));

    // Until an anchor is set, the button takes the place viewerButtonArea would give for a 220 px
    // wide panel in the bottom right corner.
    const auto close = closeButtonAnchor.getWidth() >= 1 && closeButtonAnchor.getHeight() >= 1
                           ? closeButtonAnchor
                           : juce::Rectangle<int> (w - 209, h - 75, 198, 40);
    closeButton.setBounds (close);

    // The strip under the canvas is centred on the close button's centre line.
    const auto h0 = juce::jmax (0, h - 53);
    // Makes the strip reach as far above the close button's centre as below it. For h = 800 and a
    // button at y 725, 40 high, the centre is 745 and h0 is 747; the height is 747 - 109 = 638,
    // less 1 for the dividing line. The canvas ends at 689 and the strip runs from 690 to 800.
    auto canvasHeight = juce::jlimit (0, h0, h0 - (h0 + h + 52 - 2 * close.getY() - close.getHeight()));
    canvasHeight -= juce::jmin (1, canvasHeight);
    canvas->setBounds (1, canvasTop, juce::jmax (0, w - 2), canvasHeight);

    // Placed from its left edge when it must be cut, so that it never reaches
    // into the close button's room.
    const auto barWidth = controlBar.viewerRowWidth();
    // Centred in the window unless that would crowd the close button. With w = 1000, the button at
    // 791 and a bar of 700, left is 67 rather than 150; a bar of 800 starts at the margin, 18, and
    // is cut to 749.
    const auto left =
        juce::jmax (margin, juce::jmin (close.getX() - barWidth - barToButtonGap, (w - barWidth) / 2));
    const auto width = juce::jlimit (0, barWidth, close.getX() - left - barToButtonGap);
    controlBar.setBounds (left, close.getY() + close.getHeight() / 2 - controlBarHeight / 2, width,
                          controlBarHeight);

    // A new canvas size lays the cards out anew, as any change of what the layout depends on.
    if (isVisible())
        refresh();
    if (frameOnNextLayout)
        frameAll (false);
}

void NotesViewer::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto headerHeight = juce::jmin (headerBand, juce::jmax (0, getHeight()));
    const auto right = headerRight();

    Theme::drawCard (g, getLocalBounds().toFloat(), Theme::surface(), 0.0f);

    const auto titleFont = Theme::font (13.0f, 2);
    const auto titleWidth =
        juce::jmin (right, (int)std::ceil (titleFont.getStringWidthFloat ("Notes viewer")) + 2);
    g.setColour (Theme::ink());
    g.setFont (titleFont);
    g.drawText ("Notes viewer", margin, 0, titleWidth, headerHeight, juce::Justification::centredLeft, false);

    // Needs at least one button; the constructor adds them all.
    const auto firstButtonX = arrangementButtons.front()->getX();
    const auto summaryX = margin + titleWidth + juce::jmin (10, right - titleWidth);
    g.setColour (Theme::mutedInk());
    g.setFont (Theme::font (10.0f, 0));
    g.drawText (summaryText(), summaryX, 0, juce::jmax (0, firstButtonX - 60 - summaryX), headerHeight,
                juce::Justification::centredLeft, true);
    g.drawText ("Arrange by", firstButtonX - 70, 0, 64, headerHeight, juce::Justification::centredRight,
                false);

    const auto field = searchField.getBounds();
    drawGlyph (g, GlyphKind::Search,
               {(float)field.getX() + 8.0f, (float)field.getY() + (float)(field.getHeight() - 11) / 2.0f,
                11.0f, 11.0f},
               Theme::mutedInk(), 0.8f);

    g.setColour (Theme::border());
    g.fillRect (1, headerBand, juce::jmax (0, w - 2), 1);
    // Fills the pixel row that resized() took off the canvas height.
    g.fillRect (1, canvas->getBottom(), juce::jmax (0, w - 2), 1);
}

//==============================================================================
bool NotesViewer::handleKey (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto character = key.getTextCharacter();
    // Goes by the typed character, and by the key code only when the key press carries no
    // character.
    const auto is = [code, character] (juce::juce_wchar c)
    { return character == c || (character == 0 && code == c); };

    if (code == juce::KeyPress::escapeKey)
    {
        model.setNotesViewerOpen (false);
    }
    else if (key.getModifiers().isCtrlDown() && (code == 'Z' || code == 'z'))
    {
        model.undo();
    }
    else if (code == juce::KeyPress::spaceKey)
    {
        model.togglePlayPause();
        // Starts the animation at once instead of waiting for the next refresh.
        startTimer (16);
    }
    else if (is ('f') || is ('F'))
    {
        frameAll (true);
    }
    else if (is ('+') || is ('='))
    {
        canvas->zoomAbout ({(float)(canvas->getWidth() / 2), (float)(canvas->getHeight() / 2)}, 1.25f);
    }
    else if (is ('-'))
    {
        // 0.8 is the inverse of 1.25, so plus and then minus gives the old zoom back, unless a
        // zoom limit cut one of the steps.
        canvas->zoomAbout ({(float)(canvas->getWidth() / 2), (float)(canvas->getHeight() / 2)}, 0.8f);
    }
    return true;
}
} // namespace tarnwick
