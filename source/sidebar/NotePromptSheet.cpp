/*
 * Edits a note's name and tags and offers known tags as clickable chips. The fields are filled
 * once from the model's prompt; after that a change to the tags text rebuilds the chips, and
 * clicking a chip rewrites that text, which brings the next rebuild. The known tags are fetched
 * once, when the sheet is made, so the filter works on a fixed list. Save and cancel go to the
 * model, with the fields read at the moment of saving.
 */
#include "sidebar/NotePromptSheet.h"

#include "ui/Theme.h"

#include <cmath>
#include <set>

namespace tarnwick
{
namespace
{
// Used for both measuring and painting, so a chip's width fits the text it draws.
juce::String chipText (const juce::String& tag)
{
    return "+ " + tag;
}

/** The text after the last comma, or all of it. */
juce::String wordBeingTyped (const juce::String& text)
{
    // "ii-V, bl" gives " bl": the leading space stays, and refreshSuggestions trims it.
    const auto lastComma = text.lastIndexOfChar (',');
    return lastComma < 0 ? text : text.substring (lastComma + 1);
}

/** The text before the last comma, or all of it. */
juce::String textBeforeWord (const juce::String& text)
{
    const auto lastComma = text.lastIndexOfChar (',');
    return lastComma < 0 ? text : text.substring (0, lastComma);
}
} // namespace

TagSuggestion::TagSuggestion (juce::String suggestedTag) : tag (std::move (suggestedTag))
{
    setMouseClickGrabsKeyboardFocus (false);
}

int TagSuggestion::getIdealWidth() const
{
    return (int)std::ceil (Theme::font (9.0f, 1).getStringWidthFloat (chipText (tag))) + 12;
}

void TagSuggestion::paint (juce::Graphics& g)
{
    // The half-pixel inset keeps the one-pixel outline inside the bounds; the lower limit of 0
    // keeps a chip without a size from getting a negative shape.
    const juce::Rectangle<float> shape (0.5f, 0.5f, juce::jmax (0.0f, (float)getWidth() - 1.0f),
                                        juce::jmax (0.0f, (float)getHeight() - 1.0f));

    g.setColour (hover ? Theme::surfaceHover() : Theme::window());
    g.fillRoundedRectangle (shape, 4.0f);
    g.setColour (Theme::border());
    g.drawRoundedRectangle (shape, 4.0f, 1.0f);

    g.setColour (hover ? Theme::ink() : Theme::mutedInk());
    g.setFont (Theme::font (9.0f, 1));
    g.drawText (chipText (tag), getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
NotePromptSheet::NotePromptSheet (PlayerModel& playerModel)
    : SheetBase (playerModel.notePrompt && playerModel.notePrompt->noteId ? "Edit Note" : "Add Note",
                 sheetWidth),
      model (playerModel),
      tagsField (juce::String::fromUTF8 ("tags \xe2\x80\x94 comma separated, e.g. ii-V, blues")),
      knownTags (playerModel.allTags())
{
    const auto prompt = model.notePrompt.value_or (PlayerModel::NotePrompt{});

    for (auto* field : {&nameField, &tagsField})
    {
        addAndMakeVisible (*field);
        wireTextField (field->editor);
    }
    // The texts go in silently and before onTextChange is set, so the first chips come from the
    // refresh at the end of the constructor.
    nameField.editor.setText (prompt.name, false);
    tagsField.editor.setText (prompt.tagsText, false);

    // A click into the tags places the caret for one more tag.
    tagsField.editor.setSelectAllWhenFocused (false);
    tagsField.editor.onTextChange = [this] { refreshSuggestions(); };

    onSave = [this] { model.commitNotePrompt (nameField.editor.getText(), tagsField.editor.getText()); };
    onCancel = [this] { model.cancelNotePrompt(); };

    refreshSuggestions();
}

NotePromptSheet::~NotePromptSheet() = default;

void NotePromptSheet::refreshSuggestions()
{
    const auto text = tagsField.editor.getText();
    // "ii-V, #Bl" gives the key "bl", so neither a leading # nor the case affects the match.
    const auto key = wordBeingTyped (text).trim().trimCharactersAtStart ("#").toLowerCase();

    std::set<juce::String> entered;
    for (const auto& tag : PlayerModel::parseTags (textBeforeWord (text)))
        entered.insert (tag.toLowerCase());

    // A destroyed JUCE component leaves its parent by itself, so the old chips need no separate
    // removal from the sheet.
    suggestions.clear();

    for (const auto& tag : knownTags)
    {
        const auto lower = tag.toLowerCase();
        // An empty key, as after a trailing comma, lets through the tags not yet entered. The key
        // "lu" keeps "Blues", while "blues" drops it, since nothing is left to complete.
        if (entered.count (lower) > 0 || lower == key || (key.isNotEmpty() && !lower.contains (key)))
            continue;

        auto chip = std::make_unique<TagSuggestion> (tag);
        chip->onClick = [this, tag] { applySuggestion (tag); };
        // Added hidden: layoutBody shows the chips that find room.
        addChildComponent (*chip);
        suggestions.push_back (std::move (chip));
    }

    resized();
}

void NotePromptSheet::applySuggestion (const juce::String& tag)
{
    const auto text = tagsField.editor.getText();
    const auto lastComma = text.lastIndexOfChar (',');
    // With the tag "blues", "ii-V, bl" keeps "ii-V, " and becomes "ii-V, blues, "; without a comma
    // the whole text is replaced.
    const auto prefix = lastComma < 0 ? juce::String() : text.substring (0, lastComma + 1).trimEnd() + " ";

    // The change notification is posted, so the clicked chip outlives its click.
    tagsField.editor.setText (prefix + tag + ", ", true);
    tagsField.editor.grabKeyboardFocus();
    tagsField.editor.moveCaretToEnd();
}

void NotePromptSheet::layoutBody (juce::Rectangle<int> body)
{
    // The pieces add up to fullBodyHeight: 36 + 12 + 36 + 6 for the fields and gaps, then 16 + 4 +
    // 16 for two chip lines, is 126.
    auto area = body;
    nameField.setBounds (area.removeFromTop (36));
    area.removeFromTop (12);
    tagsField.setBounds (area.removeFromTop (36));
    area.removeFromTop (6);

    auto line = area.removeFromTop (chipHeight);
    auto x = line.getX();
    auto remaining = line.getWidth();
    bool onSecondLine = false;

    for (auto& chip : suggestions)
    {
        // Capped at the body's width, so even a very long tag fits on a line of its own.
        const auto width = juce::jmin (chip->getIdealWidth(), body.getWidth());

        if (width > remaining)
        {
            if (onSecondLine)
            {
                // A later, narrower chip may still fit behind the last one placed.
                chip->setVisible (false);
                continue;
            }

            area.removeFromTop (chipGap);
            line = area.removeFromTop (chipHeight);
            x = line.getX();
            remaining = line.getWidth();
            onSecondLine = true;
        }

        chip->setBounds (x, line.getY(), juce::jmin (remaining, width), line.getHeight());
        chip->setVisible (true);

        // The gap is cut to what the line has left, so remaining cannot drop below zero: with 50
        // left, a chip of 48 advances by 48 + 2, not 52.
        const auto advance = width + juce::jmin (chipGap, juce::jmax (0, remaining - width));
        x += advance;
        remaining -= advance;
    }
}

int NotePromptSheet::bodyHeight() const
{
    return fullBodyHeight;
}

void NotePromptSheet::focusFirstField()
{
    nameField.editor.grabKeyboardFocus();
    nameField.editor.selectAll();
}
} // namespace tarnwick
