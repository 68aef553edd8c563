/*
 * Joins the search field, the track list, the import, record and link controls and the footer into
 * one column, and keeps them in step with the model. User input goes to the model, and refresh
 * brings the model's state back into the children, rebuilds the list, then lays out and repaints
 * as needed. The notice and the empty hint are not components: refresh stores them, the paint
 * methods draw them, and the mouse handlers find the notice by its position. Layout, painting and
 * hit testing share bottomBlockHeight and noticeHeight, so they must change together.
 */
#include "sidebar/Sidebar.h"

#include "ui/Theme.h"

#include <tuple>

namespace tarnwick
{
namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

/** Takes up to `wanted` pixels of what is left, never going below 0. */
int take (int& left, int wanted)
{
    // With 12 left, a request for 10 gets 10, the next for 58 gets the last 2, and later ones get
    // 0. Parts at the end of a column thus collapse first.
    const auto taken = juce::jlimit (0, juce::jmax (0, left), wanted);
    left -= taken;
    return taken;
}

constexpr int noticeHeight = 33;
} // namespace

Sidebar::Sidebar (PlayerModel& playerModel, int withRecordRow)
    : model (playerModel), list (playerModel), linkField (playerModel),
      readingLabel (utf8 ("Reading\xe2\x80\xa6"), 10, 0), countLabel ({}, 10, 0)
{
    searchField.setFont (Theme::font (11, 0));
    searchField.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    searchField.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    searchField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    searchField.setColour (juce::TextEditor::textColourId, Theme::ink());
    searchField.setTextToShowWhenEmpty ("Search", Theme::mutedInk());
    searchField.setBorder ({0, 0, 0, 0});
    searchField.setIndents (2, 0);
    searchField.setJustification (juce::Justification::centredLeft);
    searchField.setSelectAllWhenFocused (false);
    searchField.setEscapeAndReturnKeysConsumed (true);
    searchField.onTextChange = [this]
    {
        // Noted before the model is told, so the refresh that follows finds its search already
        // shown and leaves the field and its caret alone.
        searchShown = searchField.getText();
        model.setTrackSearchText (searchShown);
    };
    searchField.onEscapeKey = [this]
    {
        // The true sends a text change, so onTextChange clears the model's search as well; the
        // clear button relies on the same.
        searchField.setText ({}, true);
        searchField.giveAwayKeyboardFocus();
    };
    searchField.onReturnKey = [this] { searchField.giveAwayKeyboardFocus(); };
    addAndMakeVisible (searchField);

    clearButton.setStrokeScale (0.8f);
    clearButton.setCustomColour (Theme::mutedInk());
    clearButton.onClick = [this] { searchField.setText ({}, true); };
    addChildComponent (clearButton);

    // The false leaves ownership with the sidebar, as the list is a member and must not be deleted
    // by the viewport.
    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (8);
    viewport.setWantsKeyboardFocus (false);
    addAndMakeVisible (viewport);

    dropzone.setTooltip ("Add audio files (Ctrl+O)");
    dropzone.onClick = [this] { model.chooseFilesToImport(); };
    addAndMakeVisible (dropzone);

    // Any value but 0 creates the row. Without it recordRow stays null, which refresh, resized and
    // bottomBlockHeight allow for.
    if (withRecordRow != 0)
    {
        recordRow = std::make_unique<RecordRow> (model);
        addAndMakeVisible (*recordRow);
    }

    addAndMakeVisible (linkField);

    sortButton.setStrokeScale (0.8f);
    sortButton.setCustomColour (Theme::mutedInk());
    sortButton.setTooltip (
        utf8 ("Sort the library \xe2\x80\x94 rewrites the order, which you can then drag"));
    sortButton.onClick = [this]
    { sortMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&sortButton)); };
    addAndMakeVisible (sortButton);

    readingLabel.setMuted (true);
    addChildComponent (readingLabel);
    countLabel.setMuted (true);
    countLabel.setJustification (juce::Justification::centredRight);
    addAndMakeVisible (countLabel);

    // Comes last because it fills and lays out the children set up above.
    refresh();
}

Sidebar::~Sidebar() = default;

juce::PopupMenu Sidebar::sortMenu()
{
    return SidebarList::sortItems (model);
}

void Sidebar::refresh()
{
    const auto& search = model.trackSearchText;

    // Only a search changed elsewhere goes into the field: typing that has not
    // reached the model yet (its message is on the way) must not be undone
    // by a refresh for something else.
    if (search != searchShown)
    {
        searchShown = search;
        // The false keeps this from counting as typing, so the model's own text is not sent back
        // to it.
        if (searchField.getText() != search)
            searchField.setText (search, false);
    }

    // The tuple copies the values, so the comparison at the end still sees the old ones after the
    // members have changed.
    const auto shownBefore = std::tuple (clearButton.isVisible(), notice, emptyHint, hintedSearch);
    // Set before resized, which gives the button's width to the search field while the button is
    // hidden.
    clearButton.setVisible (search.isNotEmpty());

    const auto files = (int)model.store->document().tracks.size();
    countLabel.setText (juce::String (files) + (files == 1 ? " file" : " files"));
    readingLabel.setVisible (model.busy);

    linkField.refresh();
    if (recordRow != nullptr)
        recordRow->refresh();

    notice = model.infoMessage.value_or (juce::String());

    // Must come before the empty hint, which looks at the entries, and before resized, which asks
    // for the list's total height.
    list.rebuild();

    // While searching the list holds exactly the matching tracks.
    emptyHint = search.isEmpty() ? files == 0 : list.getEntries().empty();
    // The hint quotes the search: each new text that still matches nothing shows.
    hintedSearch = emptyHint ? search : juce::String();

    // Laying out again moves only what changed; the sidebar's own painting
    // changes only with these.
    resized();
    if (std::tuple (clearButton.isVisible(), notice, emptyHint, hintedSearch) != shownBefore)
        repaint();
}

void Sidebar::applyTheme()
{
    // The field and the glyph buttons hold copies of the scheme's colours, so a switch has to set
    // them again. The sidebar's own painting asks Theme afresh and needs just a repaint.
    searchField.setColour (juce::TextEditor::textColourId, Theme::ink());
    searchField.applyColourToAllText (Theme::ink(), true);
    searchField.setTextToShowWhenEmpty ("Search", Theme::mutedInk());
    clearButton.setCustomColour (Theme::mutedInk());
    clearButton.repaint();
    sortButton.setCustomColour (Theme::mutedInk());
    sortButton.repaint();
    linkField.applyTheme();
    repaint();
}

//==============================================================================
int Sidebar::bottomBlockHeight() const noexcept
{
    // The parts in resized add up to 182 with the record row and 132 without it, which leaves 8
    // pixels below the footer in both cases. The difference of 50 is the row's 40 and its gap of
    // 10.
    return recordRow != nullptr ? 190 : 140;
}

void Sidebar::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto iw = juce::jmax (0, width - 2);
    const auto ih = juce::jmax (0, height - 2);
    const auto cw = juce::jmax (0, iw - 20);
    constexpr int x = 11;

    // At 260 by 600, iw is 258 and cw 238. The search field runs from 32 for 203 pixels beside a
    // visible clear button, which starts at 235, and for 217 when that is hidden.
    const auto hh = juce::jmin (ih, 42);
    const auto sh = juce::jmax (0, hh - 20);
    const auto lw = juce::jmin (cw, 21);
    const auto bw = clearButton.isVisible() ? juce::jmin (cw - lw, 14) : 0;
    clearButton.setBounds (x + cw - bw, 11, bw, sh);
    searchField.setBounds (x + lw, 11, cw - lw - bw, sh);

    auto rest = ih - hh;
    const auto gap = juce::jmin (rest, 1);
    rest -= gap;
    const auto y0 = hh + 1 + gap;

    // The bottom block is served before the list. At a height of 600 the list area gets 365 of the
    // 555 left; at 144 with a record row, 99 remain, the list gets nothing, the row is cut to 21
    // and the link field and footer get no height.
    auto left = juce::jmin (rest, bottomBlockHeight());
    const auto listArea = rest - left;

    auto y = y0 + listArea;
    y += take (left, 10);
    const auto dropzoneHeight = take (left, 58);
    dropzone.setBounds (x, y, cw, dropzoneHeight);
    y += dropzoneHeight;
    y += take (left, 10);

    if (recordRow != nullptr)
    {
        const auto recordHeight = take (left, 40);
        recordRow->setBounds (x, y, cw, recordHeight);
        y += recordHeight;
        y += take (left, 10);
    }

    const auto linkHeight = take (left, 28);
    linkField.setBounds (x, y, cw, linkHeight);
    y += linkHeight;
    y += take (left, 10);

    const auto fh = take (left, 16);
    const auto sw = juce::jmin (cw, 16);
    sortButton.setBounds (x, y, sw, fh);
    // With cw at 238, 216 pixels remain beside the sort button: the count takes the right 60,
    // ending at 249 like the controls above, and the reading label gets the other 156.
    const auto r = juce::jmax (0, cw - sw - 6);
    const auto countWidth = juce::jmin (r, 60);
    readingLabel.setBounds (x + sw + 6, y, r - countWidth, fh);
    countLabel.setBounds (x + sw + 6 + r - countWidth, y, countWidth, fh);

    auto vh = listArea - juce::jmin (listArea, 1);
    if (notice.isNotEmpty())
        vh -= juce::jmin (vh, noticeHeight);
    viewport.setBounds (1, y0, iw, vh);

    const auto totalHeight = list.getTotalHeight();
    // A list taller than the viewport gives up 8 pixels, the scroll bar's thickness. A shorter one
    // is stretched to the viewport's height, so its background fills the area.
    list.setSize (totalHeight > vh ? juce::jmax (0, iw - 8) : iw, juce::jmax (totalHeight, vh));
    // setSize calls resized just when the size changes, but a rebuild can bring other entries at
    // the same height, so the list is laid out explicitly.
    list.resized();
}

//==============================================================================
void Sidebar::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto iw = juce::jmax (0, width - 2);
    const auto ih = juce::jmax (0, height - 2);

    Theme::drawCard (g, getLocalBounds().toFloat(), Theme::window(), 0.0f);

    drawGlyph (g, GlyphKind::Search,
               {(float)(juce::jmin (juce::jmax (0, iw - 28), 11) - 11) / 2.0f + 15.0f,
                (float)(juce::jmin (ih, 42) - 11) / 2.0f + 1.0f, 11.0f, 11.0f},
               Theme::mutedInk(), 0.8f);

    g.setColour (Theme::border());
    g.fillRect (1, juce::jmin (ih, 42) + 1, iw, 1);

    const auto b = bottomBlockHeight();

    if (notice.isNotEmpty())
    {
        // The same top as in isOnNotice: at a height of 600 with a record row it is 377. If the
        // two differed, clicks and the tooltip would miss the drawn strip.
        const auto h = height - b - noticeHeight;
        g.setColour (Theme::border());
        g.fillRect (1, h, iw, 1);

        // In a sidebar 260 wide the icon column takes 12 and the gap 6, so the text starts at 29
        // and is 220 wide.
        const auto m = juce::jmin (iw - 20, 12);
        const auto k = juce::jmin (iw - 20 - m, 6);
        drawGlyph (g, GlyphKind::Warning, {(float)((m - 10) / 2 + 11), (float)h + 11.5f, 10.0f, 10.0f},
                   Theme::mutedInk(), 0.8f);

        g.setColour (Theme::mutedInk());
        g.setFont (Theme::font (10, 0));
        g.drawFittedText (notice, 11 + m + k, h + 1, iw - 20 - m - k, 31, juce::Justification::centredLeft,
                          2);
    }

    g.setColour (Theme::border());
    g.fillRect (1, height - b - 1, iw, 1);
}

bool Sidebar::isOnNotice (int y) const noexcept
{
    const auto top = getHeight() - bottomBlockHeight() - noticeHeight;
    // Only the height counts, so the whole width of the strip reacts. The bottom edge is excluded:
    // with its top at 377 the strip covers 377 to 409.
    return notice.isNotEmpty() && y >= top && y < top + noticeHeight;
}

void Sidebar::mouseUp (const juce::MouseEvent& event)
{
    // A press that turned into a drag does not dismiss. The strip stays on show until a refresh
    // finds the message gone from the model.
    if (event.mouseWasClicked() && isOnNotice (event.y))
        model.dismissInfoMessage();
}

juce::String Sidebar::getTooltip()
{
    // No event is passed in, so the mouse position is asked for; off the strip the empty string
    // means no tooltip.
    return isOnNotice (getMouseXYRelative().y) ? notice + juce::String ("\n(Click to dismiss.)") : juce::String();
}

void Sidebar::paintOverChildren (juce::Graphics& g)
{
    if (!emptyHint)
        return;

    // Over the list's own background, which fills the list area.
    const auto area = viewport.getBounds();
    // Centres a block 60 high, with the glyph near its top and the two lines of text in its lower
    // 30 pixels. In an area from 44 that is 364 high, it starts at 196.
    const auto l = area.getY() + (area.getHeight() - 60) / 2;

    drawGlyph (g, GlyphKind::Import,
               {(float)(area.getX() + (area.getWidth() - 20) / 2), (float)(l + 1), 20.0f, 20.0f},
               Theme::mutedInk(), 0.6f);

    // The search is read at paint time; refresh compares hintedSearch so that a changed quote gets
    // its repaint.
    const auto text = model.trackSearchText.isNotEmpty() ? "Nothing matches\n" + utf8 ("\xe2\x80\x9c") +
                                                               model.trackSearchText + utf8 ("\xe2\x80\x9d")
                                                         : juce::String ("Drop audio here\nor press Ctrl+O");

    g.setColour (Theme::mutedInk());
    g.setFont (Theme::font (11, 0));
    g.drawFittedText (text, area.getX(), l + 30, area.getWidth(), 30, juce::Justification::centredTop, 2);
}
} // namespace tarnwick
