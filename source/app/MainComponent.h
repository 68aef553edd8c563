#pragma once

#include "app/DropOverlay.h"
#include "model/PlayerModel.h"
#include "notes/NotesPanel.h"
#include "notes/NotesViewer.h"
#include "sidebar/PromptOverlay.h"
#include "sidebar/Sidebar.h"
#include "views/WaveformPanel.h"

#include <memory>

namespace tarnwick
{
/** Fills the main window: owns the player model and every panel, lays the
    panels out, follows the model's change messages (theme, panels shown or
    hidden, the notes viewer opened or closed), keeps the keyboard focus where
    the shortcuts see it, handles every keyboard shortcut of the program, and
    takes files dragged onto the window to the model's import.

    The main window owns it as its content. Message thread only; the model's
    change messages are coalesced, so one callback may stand for several
    changes. Each panel repaints what a change message changed in it, and
    nothing when it changed nothing. */
class MainComponent : public juce::Component,
                      public juce::FileDragAndDropTarget,
                      public juce::ChangeListener,
                      private juce::FocusChangeListener
{
public:
    /** The model on the library root of the environment. */
    MainComponent();
    /** Takes over the given model (tests hand in one on a library of their own). */
    explicit MainComponent (std::unique_ptr<PlayerModel> model);
    ~MainComponent() override;

    /** 1080 while the notes panel is shown, else 850. */
    int minimumWidth() const;
    /** 786, less 181 without the equaliser panel and 85 without the keyboard. */
    int minimumHeight() const;

    PlayerModel& getModel() noexcept { return *model; }

    /** Hands the paths, in order, to the model's import, which expands folders
        and skips what it cannot take. */
    void importPaths (const std::vector<juce::String>& paths);

    // Panels, for the window's tests.
    Sidebar& getSidebar() noexcept { return *sidebar; }
    WaveformPanel& getWaveformPanel() noexcept { return *waveformPanel; }
    NotesPanel& getNotesPanel() noexcept { return *notesPanel; }
    NotesViewer& getNotesViewer() noexcept { return *notesViewer; }
    PromptOverlay& getPromptOverlay() noexcept { return *promptOverlay; }
    DropOverlay& getDropOverlay() noexcept { return *dropOverlay; }

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    /** Every keyboard shortcut of the program (MainComponentKeys.cpp). */
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Where the notes viewer's back button goes, in the coordinates of the
        viewer filling the working area: on the notes panel's viewer button. */
    static juce::Rectangle<int> notesViewerBackButtonArea (juce::Rectangle<int> working);

    /** Whether a dragged path is one the import can take: an existing folder,
        or a name with an audio or video extension. */
    static bool isImportablePath (const juce::String& path);

private:
    /** A text field or a sheet that lets the keyboard go leaves it with
        nobody: while the window is active, it comes back to the shortcuts. */
    void globalFocusChanged (juce::Component* focused) override;

    void applyTheme();
    void updateSizeLimits();
    bool keyPressedInNotesViewer (const juce::KeyPress& key);
    bool keyPressedInPlayer (const juce::KeyPress& key);
    bool namedKeyPressed (const juce::KeyPress& key);
    bool characterKeyPressed (const juce::KeyPress& key);
    bool deleteKeyPressed();
    bool isPointerOver (const juce::Component& area) const;
    void shiftPitch (int semitoneSteps, int centSteps);

    std::unique_ptr<PlayerModel> model;
    std::unique_ptr<Sidebar> sidebar;
    std::unique_ptr<WaveformPanel> waveformPanel;
    std::unique_ptr<NotesPanel> notesPanel;
    std::unique_ptr<NotesViewer> notesViewer;
    std::unique_ptr<PromptOverlay> promptOverlay;
    std::unique_ptr<DropOverlay> dropOverlay;
    bool missingMediaScanPosted = false;
    bool shownNotesViewerOpen = false;
    bool shownNotesPanelVisible = false;
    bool shownEqPanelVisible = false;
    bool shownKeyboardVisible = false;

    JUCE_DECLARE_NON_COPYABLE (MainComponent)
};
} // namespace tarnwick
