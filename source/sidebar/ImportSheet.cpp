#include "sidebar/ImportSheet.h"

#include "ui/Theme.h"

namespace tarnwick
{
ImportSheet::ImportSheet (PlayerModel& playerModel)
    : SheetBase (playerModel.importSheetTitle.isNotEmpty() ? playerModel.importSheetTitle
                                                           : "Name these files",
                 sheetWidth),
      model (playerModel)
{
    setButtonTexts ("Cancel", "Add");

    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (8);
    viewport.setWantsKeyboardFocus (false);
    addAndMakeVisible (viewport);

    for (auto& file : model.importReview.value_or (std::vector<AddedFile>()))
    {
        rows.push_back (std::make_unique<Row> (std::move (file), *this));
        content.addAndMakeVisible (*rows.back());
    }

    onSave = [this] { model.commitImport (editedRows()); };
    onCancel = [this] { model.cancelImport(); };
}

ImportSheet::~ImportSheet()
{
    viewport.setViewedComponent (nullptr, false);
}

std::vector<AddedFile> ImportSheet::editedRows() const
{
    std::vector<AddedFile> edited;
    edited.reserve (rows.size());
    for (const auto& row : rows)
        edited.push_back (row->toAddedFile());
    return edited;
}

juce::String ImportSheet::countText() const
{
    return juce::String ((int)rows.size()) + " to add";
}

void ImportSheet::layoutBody (juce::Rectangle<int> body)
{
    const auto listHeight = rowHeight * (int)rows.size();

    viewport.setBounds (1, body.getY(), juce::jmax (0, getWidth() - 2), body.getHeight());

    const auto contentWidth = viewport.getWidth() - (listHeight > body.getHeight() ? 8 : 0);
    content.setBounds (content.getX(), content.getY(), juce::jmax (0, contentWidth),
                       juce::jmax (listHeight, body.getHeight()));

    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setBounds (0, rowHeight * (int)i, content.getWidth(), rowHeight);
}

int ImportSheet::bodyHeight() const
{
    return juce::jlimit (minimumBodyHeight, maximumBodyHeight, rowHeight * (int)rows.size());
}

void ImportSheet::focusFirstField()
{
    if (!rows.empty())
        rows.front()->getTitleField().editor.grabKeyboardFocus();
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

    instrumentField.setBounds (area.removeFromRight (juce::jmin (area.getWidth(), 110)));
    area.removeFromRight (8);
    soloistField.setBounds (area.removeFromRight (juce::jmin (area.getWidth(), 150)));
    area.removeFromRight (8);
    titleField.setBounds (area);
}
} // namespace tarnwick
