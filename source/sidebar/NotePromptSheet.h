#pragma once

#include "model/PlayerModel.h"
#include "sidebar/SheetBase.h"

#include <memory>
#include <vector>

namespace tarnwick
{
/** A chip that offers a known tag; clicking it leaves the keyboard focus where
    it was, so the caret stays in the tags field. */
class TagSuggestion : public FlatButtonBase
{
public:
    explicit TagSuggestion (juce::String tag);

    const juce::String& getTag() const noexcept { return tag; }
    /** "+ " and the tag in the chip's font, rounded up, plus 12. */
    int getIdealWidth() const;

    void paint (juce::Graphics&) override;

private:
    juce::String tag;
};

/** The sheet that adds a note from the loop or edits a note's name and tags,
    from the model's note prompt. Under the tags field it offers the tags used
    anywhere in the library as chips, filtered by the word being typed and
    without the tags already entered; at most two lines of chips are shown.
    Message thread only. */
class NotePromptSheet : public SheetBase
{
public:
    static constexpr int sheetWidth = 340;
    static constexpr int fullBodyHeight = 126;
    static constexpr int chipHeight = 16;
    static constexpr int chipGap = 4;

    explicit NotePromptSheet (PlayerModel& model);
    ~NotePromptSheet() override;

    /** Rebuilds the chips from the tags field's text and lays the sheet out again. */
    void refreshSuggestions();
    /** Puts the tag in place of the word being typed, followed by ", ". */
    void applySuggestion (const juce::String& tag);

    LabelledField& getNameField() noexcept { return nameField; }
    LabelledField& getTagsField() noexcept { return tagsField; }
    /** The chips in the order of the known tags, shown or hidden by the layout. */
    const std::vector<std::unique_ptr<TagSuggestion>>& getSuggestions() const noexcept { return suggestions; }

    void layoutBody (juce::Rectangle<int> body) override;
    int bodyHeight() const override;
    void focusFirstField() override;

private:
    PlayerModel& model;
    LabelledField nameField{"name"};
    LabelledField tagsField;
    std::vector<juce::String> knownTags;
    std::vector<std::unique_ptr<TagSuggestion>> suggestions;

    JUCE_DECLARE_NON_COPYABLE (NotePromptSheet)
};
} // namespace tarnwick
