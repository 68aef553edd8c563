#pragma once

#include "model/PlayerModel.h"
#include "sidebar/SheetBase.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tarnwick
{
/** The sheet every import ends in: one row per file waiting in the model's
    import review, each with editable Title, Soloist and Instrument fields.
    "Add" hands the rows as edited to the model's commitImport, which completes
    the import; Cancel discards it with the temporary files made for it.

    While the model's file imports still read their files and no rows wait,
    the sheet shows how far they are instead, with Cancel (or Escape) to stop
    them; the overlay rebuilds it with the rows once they arrive.

    The rows are copies of the review taken at construction; the prompt overlay
    rebuilds the sheet when the review's rows change. Only the rows in view (and
    one with the keyboard focus) have components, as an import of thousands of
    files would otherwise hold thousands of text fields: a row that scrolls out
    of view leaves its texts as typed in the sheet's list. Message thread only. */
class ImportSheet : public SheetBase, private juce::ChangeListener
{
public:
    static constexpr int sheetWidth = 560;
    static constexpr int rowHeight = 74;
    static constexpr int minimumBodyHeight = 120;
    static constexpr int maximumBodyHeight = 420;

    explicit ImportSheet (PlayerModel& model);
    ~ImportSheet() override;

    /** One file of the import with its three fields. */
    class Row : public juce::Component
    {
    public:
        Row (AddedFile file, SheetBase& sheet);

        /** The file with the fields' texts exactly as typed. */
        AddedFile toAddedFile() const;
        /** The source file's name, or the video's with "  ·  audio + video"
            while the video file exists. */
        juce::String fileLineText() const;

        LabelledField& getTitleField() noexcept { return titleField; }
        LabelledField& getSoloistField() noexcept { return soloistField; }
        LabelledField& getInstrumentField() noexcept { return instrumentField; }

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        AddedFile file;
        LabelledField titleField{"Title"};
        LabelledField soloistField{"Soloist"};
        LabelledField instrumentField{"Instrument"};

        JUCE_DECLARE_NON_COPYABLE (Row)
    };

    /** Every row's toAddedFile, in row order: what "Add" commits. */
    std::vector<AddedFile> editedRows() const;
    int getNumRows() const noexcept { return (int)files.size(); }
    /** The row's component, made (in its place in the list) when it is not in view. */
    Row& getRow (int index);
    /** How many rows have a component now. */
    int getNumRowComponents() const noexcept { return (int)shownRows.size(); }
    juce::Viewport& getViewport() noexcept { return viewport; }
    /** "n to add", drawn at the right of the title strip; while reading, the files found. */
    juce::String countText() const;
    /** The sheet was built while the import still read its files, and shows how far. */
    bool showsReading() const noexcept { return reading; }
    /** The line over the progress bar while reading. */
    juce::String readingText() const;

    void layoutBody (juce::Rectangle<int> body) override;
    int bodyHeight() const override;
    void focusFirstField() override;
    void paint (juce::Graphics&) override;

private:
    /** Tells the sheet when the part of the list in view moves. */
    struct RowViewport : juce::Viewport
    {
        std::function<void()> onVisibleAreaChanged;
        void visibleAreaChanged (const juce::Rectangle<int>&) override
        {
            if (onVisibleAreaChanged)
                onVisibleAreaChanged();
        }
    };

    /** Gives components to the rows in view, and takes them from the others. */
    void updateShownRows();
    /** Progress of the reading follows the model's change messages. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    juce::Rectangle<int> progressArea() const;
    void keepEdits (int index, const Row& row);

    PlayerModel& model;
    RowViewport viewport;
    juce::Component content;
    /** Every row, with the texts of rows out of view as they were last typed. */
    std::vector<AddedFile> files;
    std::map<int, std::unique_ptr<Row>> shownRows;
    const bool reading;
    juce::Rectangle<int> bodyArea;

    JUCE_DECLARE_NON_COPYABLE (ImportSheet)
};
} // namespace tarnwick
