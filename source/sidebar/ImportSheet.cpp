/*
 * Edits the files of an import in a scrolling list that builds row components only where they are
 * needed. The files vector is the lasting store: updateShownRows writes a row's texts back to it
 * before deleting the row, and getRow fills a new row from it. For a row that has a component, the
 * component's texts are the newer ones, so editedRows lays them over the vector before a commit. A
 * sheet built while files are still being read has no rows and repaints its progress on each
 * change of the model.
 */
#include "sidebar/ImportSheet.h"

#include "ui/Theme.h"

namespace tarnwick
{
// reading is settled once, here: it is true only when a reading is under way and the review is
// missing or empty, so a reading sheet has no rows.
ImportSheet::ImportSheet (PlayerModel& playerModel)
    : SheetBase (playerModel.importSheetTitle.isNotEmpty() ? playerModel.importSheetTitle
                                                           : "Name these files",
                 sheetWidth),
      model (playerModel),
      reading (playerModel.importReading.has_value() &&
               (!playerModel.importReview.has_value() || playerModel.importReview->empty()))
{
    setButtonTexts ("Cancel", "Add");

    // The false keeps the viewport from deleting content, which is a member of this sheet.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (8);
    viewport.setWantsKeyboardFocus (false);
    addAndMakeVisible (viewport);

    files = model.importReview.value_or (std::vector<AddedFile>());
    viewport.onVisibleAreaChanged = [this] { updateShownRows(); };

    onSave = [this] { model.commitImport (editedRows()); };
    onCancel = [this] { model.cancelImport(); };

    // This replaces the onSave set above, so nothing can be committed through it even if it is
    // called while the button is disabled.
    if (reading)
    {
        // Nothing to add yet: the rows come with a sheet of their own.
        onSave = [] {};
        getSaveButton().setEnabled (false);
        getSaveButton().setActive (false);
        getSaveButton().setAlpha (0.45f);
        model.addChangeListener (this);
    }
}

ImportSheet::~ImportSheet()
{
    // Has no effect when the sheet was not reading and so never registered.
    model.removeChangeListener (this);
    // Cleared before the content is detached, as detaching can change the visible area and would
    // then call updateShownRows on a sheet that is going away.
    viewport.onVisibleAreaChanged = nullptr;
    viewport.setViewedComponent (nullptr, false);
}

std::vector<AddedFile> ImportSheet::editedRows() const
{
    // The vector alone may be out of date for rows that have components, as their texts are
    // written back only when they are dropped.
    auto edited = files;
    for (const auto& [index, row] : shownRows)
        edited[(size_t)index] = row->toAddedFile();
    return edited;
}

// The reference holds only until updateShownRows drops the row, which happens once it is out of
// view without the keyboard focus. The index must lie within the files.
ImportSheet::Row& ImportSheet::getRow (int index)
{
    jassert (index >= 0 && index < getNumRows());
    auto& row = shownRows[index];
    if (row == nullptr)
    {
        row = std::make_unique<Row> (files[(size_t)index], *this);
        content.addAndMakeVisible (*row);
        row->setBounds (0, rowHeight * index, content.getWidth(), rowHeight);
    }
    return *row;
}

void ImportSheet::keepEdits (int index, const Row& row)
{
    files[(size_t)index] = row.toAddedFile();
}

void ImportSheet::updateShownRows()
{
    const auto view = viewport.getViewArea();
    // With the view from 150 to 450 and rows of 74, first is 2 and last is 6, so partly visible
    // rows count. Without files last is -1 and no row is made.
    const auto first = juce::jmax (0, view.getY() / rowHeight);
    const auto last = juce::jmin (getNumRows() - 1, view.getBottom() / rowHeight);

    for (auto it = shownRows.begin(); it != shownRows.end();)
    {
        const auto inView = it->first >= first && it->first <= last;
        // A row being typed in is kept even out of view, since deleting it would take the focus
        // and caret from the user.
        if (inView || it->second->hasKeyboardFocus (true))
        {
            ++it;
            continue;
        }
        // Must come before the erase, or what was typed in the row is lost.
        keepEdits (it->first, *it->second);
        it = shownRows.erase (it);
    }

    for (auto index = first; index <= last && view.getHeight() > 0; ++index)
        getRow (index);

    // Rows that were already there need this too, as the content's width may have changed since
    // they were placed.
    for (auto& [index, row] : shownRows)
        row->setBounds (0, rowHeight * index, content.getWidth(), rowHeight);
}

juce::String ImportSheet::countText() const
{
    if (reading)
    {
        // The model's reading can end while this sheet still shows, so it is checked on each use
        // and not assumed from the flag.
        const auto found = model.importReading ? model.importReading->filesFound : 0;
        return found > 0 ? juce::String (found) + " found" : juce::String();
    }
    return juce::String (getNumRows()) + " to add";
}

juce::String ImportSheet::readingText() const
{
    return model.importReading ? model.importReading->status : juce::String();
}

void ImportSheet::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaint();
}

juce::Rectangle<int> ImportSheet::progressArea() const
{
    // In a body 120 high the 40 pixel strip starts 40 down: the status line takes 20, and the bar
    // is 4 high from 62.
    return bodyArea.reduced (18, 0).withSizeKeepingCentre (juce::jmax (0, bodyArea.getWidth() - 36), 40);
}

void ImportSheet::layoutBody (juce::Rectangle<int> body)
{
    bodyArea = body;

    const auto listHeight = rowHeight * getNumRows();

    viewport.setBounds (1, body.getY(), juce::jmax (0, getWidth() - 2), body.getHeight());

    // Leaves room for the 8 pixel scroll bar only when the list overflows: ten rows need 740, more
    // than the 420 maximum.
    const auto contentWidth = viewport.getWidth() - (listHeight > body.getHeight() ? 8 : 0);
    // Keeping the content's position preserves the scroll offset through a new layout.
    content.setBounds (content.getX(), content.getY(), juce::jmax (0, contentWidth),
                       juce::jmax (listHeight, body.getHeight()));

    updateShownRows();
}

int ImportSheet::bodyHeight() const
{
    // One row (74) is raised to 120, three give 222, and ten (740) are cut to 420, where the list
    // scrolls.
    return juce::jlimit (minimumBodyHeight, maximumBodyHeight, rowHeight * getNumRows());
}

void ImportSheet::focusFirstField()
{
    if (!files.empty())
        getRow (0).getTitleField().editor.grabKeyboardFocus();
}

void ImportSheet::paint (juce::Graphics& g)
{
    SheetBase::paint (g);

    g.setColour (Theme::mutedInk());
    g.setFont (Theme::font (10.0f, 0));
    g.drawText (countText(), titleArea(), juce::Justification::centredRight, false);

    g.setColour (Theme::border());
    const auto lineWidth = juce::jmax (0, getWidth() - 2);
    g.fillRect (1, viewport.getY() - 1, lineWidth, 1);
    g.fillRect (1, viewport.getBottom(), lineWidth, 1);

    if (!reading)
        return;

    auto area = progressArea();
    g.setColour (Theme::ink());
    g.setFont (Theme::font (11.0f, 0));
    g.drawText (readingText(), area.removeFromTop (20), juce::Justification::centredLeft, true);

    const auto bar = area.removeFromTop (6).withTrimmedTop (2).toFloat();
    g.setColour (Theme::border());
    g.fillRoundedRectangle (bar, 2.0f);

    // A missing reading or a negative fraction leaves the bar empty. Otherwise 0.25 fills 100
    // pixels of a bar 400 wide, and values above 1 stop at its end.
    if (const auto fraction = model.importReading ? model.importReading->fraction : -1.0; fraction >= 0.0)
    {
        g.setColour (Theme::ink().withAlpha (0.7f));
        g.fillRoundedRectangle (bar.withWidth (bar.getWidth() * (float)juce::jlimit (0.0, 1.0, fraction)),
                                2.0f);
    }
}

//==============================================================================
ImportSheet::Row::Row (AddedFile addedFile, SheetBase& sheet) : file (std::move (addedFile))
{
    for (auto* field : {&titleField, &soloistField, &instrumentField})
    {
        addAndMakeVisible (*field);
        sheet.wireTextField (field->editor);
    }

    titleField.editor.setText (file.title, false);
    soloistField.editor.setText (file.soloist, false);
    instrumentField.editor.setText (file.instrument, false);
}

AddedFile ImportSheet::Row::toAddedFile() const
{
    // Starts from the original so that its path, duration and other data pass through unchanged.
    auto edited = file;
    edited.title = titleField.editor.getText();
    edited.soloist = soloistField.editor.getText();
    edited.instrument = instrumentField.editor.getText();
    return edited;
}

juce::String ImportSheet::Row::fileLineText() const
{
    if (file.videoPath.isNotEmpty())
    {
        const juce::File video (file.videoPath);
        // Looked up on each call, so a video that has since been deleted makes the line fall back
        // to the source file's name.
        if (video.existsAsFile())
            return video.getFileName() + juce::String::fromUTF8 ("  \xc2\xb7  audio + video");
    }

    return juce::File (file.path).getFileName();
}

void ImportSheet::Row::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto inner = juce::jmax (0, w - 36);
    const auto lineHeight = juce::jmin (juce::jmax (0, h - 9), 13);

    g.setColour (Theme::mutedInk());
    g.setFont (Theme::font (10.0f, 0));
    g.drawText (PlayerModel::formatTime (file.duration), 18 + inner - 40, 9, 40, lineHeight,
                juce::Justification::centredRight, false);
    g.drawText (fileLineText(), 18, 9, juce::jmax (0, inner - 40), lineHeight,
                juce::Justification::centredLeft, true);

    g.setColour (Theme::ink().withAlpha ((juce::uint8)38));
    g.fillRect (0, h - 1, w, 1);
}

void ImportSheet::Row::resized()
{
    const auto inner = juce::jmax (0, getWidth() - 36);
    juce::Rectangle<int> area (18, 28, inner, juce::jmin (juce::jmax (0, getHeight() - 28), 36));

    // Placed from the right so the title gets what is left: at width 550 the instrument spans 422
    // to 532, the soloist 264 to 414 and the title 18 to 256.
    instrumentField.setBounds (area.removeFromRight (juce::jmin (area.getWidth(), 110)));
    area.removeFromRight (8);
    soloistField.setBounds (area.removeFromRight (juce::jmin (area.getWidth(), 150)));
    area.removeFromRight (8);
    titleField.setBounds (area);
}
} // namespace tarnwick
