#pragma once

#include "ui/Widgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tarnwick
{
/** The card every sheet of the prompt overlay is drawn on: a small title at the
    top, Cancel and Save at the bottom right and a body in between that the
    derived sheet lays out.

    The base owns the two actions and routes every way of answering to them: the
    buttons, Return and Escape on the sheet, and Return and Escape in each text
    field wired with wireTextField. The prompt overlay owns the sheet and may add
    a check that the prompt the sheet was built from is still the one pending;
    while it fails, an answer goes to the overlay instead of the actions, so a
    sheet never answers a prompt it did not show. Message thread only. */
class SheetBase : public juce::Component
{
public:
    /** The height of everything around the body: margins, title strip, the gap
        above the buttons and the button row. */
    static constexpr int frameHeight = 96;

    SheetBase (juce::String title, int width);
    ~SheetBase() override;

    /** Called by Save, Return and the wired fields' Return; may be replaced at any time. */
    std::function<void()> onSave;
    /** Called by Cancel, Escape and the wired fields' Escape; likewise. */
    std::function<void()> onCancel;

    void setButtonTexts (const juce::String& cancelText, const juce::String& saveText);
    void setSheetTitle (const juce::String& newTitle);
    const juce::String& getSheetTitle() const noexcept { return title; }
    /** The fixed width the overlay gives the sheet. */
    int getSheetWidth() const noexcept { return width; }
    /** bodyHeight plus the frame. */
    int preferredHeight() const;

    /** Return in the editor saves and Escape cancels, once each. */
    void wireTextField (juce::TextEditor& editor);

    /** Answers as Save would, or Cancel would, whichever way it was asked. */
    void save();
    void cancel();

    /** stillShown tells whether the prompt the sheet shows is still the one the
        model holds; when it is not, an answer calls whenChanged instead. */
    void setPromptCheck (std::function<bool()> stillShown, std::function<void()> whenChanged);

    /** Places the derived sheet's children inside the body rectangle. */
    virtual void layoutBody (juce::Rectangle<int> body) = 0;
    /** The body height the sheet wants. */
    virtual int bodyHeight() const = 0;
    /** Sheets with text fields give the first one the keyboard focus. */
    virtual void focusFirstField() {}
    /** A sheet that still has something to say after the model cleared its
        prompt stays on show, and answers for itself, while this holds. */
    virtual bool outlivesItsPrompt() const { return false; }

    SmallButton& getCancelButton() noexcept { return cancelButton; }
    SmallButton& getSaveButton() noexcept { return saveButton; }

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

protected:
    /** The title strip's text area, where the import sheet also draws its count. */
    juce::Rectangle<int> titleArea() const;

private:
    bool answerGoesToOverlay();

    juce::String title;
    int width;
    SmallButton cancelButton{"Cancel"};
    SmallButton saveButton{"Save"};
    std::function<bool()> promptStillShown;
    std::function<void()> whenPromptChanged;

    JUCE_DECLARE_NON_COPYABLE (SheetBase)
};

//==============================================================================
/** A caption over a one-line text editor, 36 pixels high in every sheet: 12 for
    the caption, 2 of gap and 22 for the editor. */
class LabelledField : public juce::Component
{
public:
    explicit LabelledField (juce::String caption);

    /** Public to the sheets, which set and read its text. */
    juce::TextEditor editor;

    const juce::String& getCaption() const noexcept { return caption; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    /** Sets the editor's colours for the current scheme when they differ. */
    void applySchemeColours();

    juce::String caption;

    JUCE_DECLARE_NON_COPYABLE (LabelledField)
};

//==============================================================================
/** A check box with a label; a click anywhere on the row toggles it. */
class TickRow : public FlatButtonBase
{
public:
    explicit TickRow (juce::String label);

    bool isTicked() const noexcept { return ticked; }
    void setTicked (bool shouldBeTicked);
    const juce::String& getLabel() const noexcept { return label; }

    void paint (juce::Graphics&) override;

private:
    juce::String label;
    bool ticked = false;
};
} // namespace tarnwick
