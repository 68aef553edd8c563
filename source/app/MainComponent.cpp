/*
 * Builds the panels around one shared player model and keeps layout, theme and focus in step with
 * it. Model changes arrive in changeListenerCallback(), which compares the model's flags with the
 * values last applied, so the costly work runs only on a real difference, and then refreshes the
 * panels. resized() reads the notes panel's flag from the model itself, so a toggled panel needs a
 * new layout even when the window keeps its size. Dragged files are tested by isImportablePath()
 * for the overlay, and a drop ends in importPaths().
 */
#include "app/MainComponent.h"

#include "app/MainWindow.h"

#include "library/AudioFileInfo.h"
#include "library/MediaImport.h"
#include "ui/TarnwickLookAndFeel.h"
#include "ui/Theme.h"

namespace tarnwick
{
namespace
{
constexpr int margin = 10;
constexpr int gap = 10;
constexpr int sidebarWidth = 260;
constexpr int notesPanelWidth = 220;
constexpr int startWidth = 1180;
constexpr int startHeight = 760;
constexpr int maximumSize = 10000;
} // namespace

MainComponent::MainComponent() : MainComponent (std::make_unique<PlayerModel> (nullptr))
{
}

MainComponent::MainComponent (std::unique_ptr<PlayerModel> givenModel) : model (std::move (givenModel))
{
    // The theme follows the model's flag from here alone; the panels are made in
    // the library's scheme.
    Theme::setDark (model->darkMode);

    // The panels are given a reference to the model, which the class declares before them and so
    // destroys after them.
    sidebar = std::make_unique<Sidebar> (*model, 1);
    waveformPanel = std::make_unique<WaveformPanel> (*model);
    notesPanel = std::make_unique<NotesPanel> (*model);
    promptOverlay = std::make_unique<PromptOverlay> (*model);

    // Children added later stand in front: the viewer covers the panels, the prompt covers the
    // viewer and the drop overlay covers them all.
    addAndMakeVisible (*sidebar);
    addAndMakeVisible (*waveformPanel);
    addChildComponent (*notesPanel);

    notesViewer = std::make_unique<NotesViewer> (*model);
    addChildComponent (*notesViewer);
    addChildComponent (*promptOverlay);
    dropOverlay = std::make_unique<DropOverlay>();
    addChildComponent (*dropOverlay);

    // Starting from the model's present flags keeps the first change message from being taken for
    // a panel toggle.
    shownNotesPanelVisible = model->notesPanelVisible;
    shownEqPanelVisible = model->eqPanelVisible;
    shownKeyboardVisible = model->keyboardVisible;
    notesPanel->setVisible (shownNotesPanelVisible);

    model->addChangeListener (this);
    setWantsKeyboardFocus (true);
    // With true, clicks on nested children reach mouseDown() here too, which is how a click
    // elsewhere can end text editing.
    addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);

    // This calls resized() at once, which uses every panel, so it must come after they are all
    // made.
    setSize (startWidth, startHeight);
}

MainComponent::~MainComponent()
{
    // The desktop outlives this component, so an entry left in its list would dangle.
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    removeMouseListener (this);
    model->removeChangeListener (this);
}

int MainComponent::minimumWidth() const
{
    // The difference of 230 is the notes panel's 220 plus the gap of 10.
    return model->notesPanelVisible ? 1080 : 850;
}

int MainComponent::minimumHeight() const
{
    // With both hidden this gives 786 - 181 - 85 = 520; with only the keyboard hidden, 701.
    return 786 - (model->eqPanelVisible ? 0 : 181) - (model->keyboardVisible ? 0 : 85);
}

void MainComponent::importPaths (const std::vector<juce::String>& paths)
{
    if (!paths.empty())
        model->importFiles (paths, {}, {});
}

//==============================================================================
void MainComponent::mouseDown (const juce::MouseEvent& event)
{
    // While a prompt is pending, a click must not take the keyboard away from it.
    if (model->hasPendingPrompt())
        return;

    auto* editor = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    if (editor == nullptr || !isParentOf (editor))
        return;

    // The component actually clicked, which may be a child nested inside the editor; such a click
    // keeps the focus where it is.
    auto* clicked = event.eventComponent;
    if (clicked != editor && !editor->isParentOf (clicked))
        grabKeyboardFocus();
}

void MainComponent::parentHierarchyChanged()
{
    // JUCE gives focus only to a component that is showing, so a change of parent before that is
    // passed over.
    if (isShowing())
        grabKeyboardFocus();
}

void MainComponent::globalFocusChanged (juce::Component*)
{
    // The framework reports focus changes later; by now the focus may have
    // moved on (to the next sheet, say).
    if (juce::Component::getCurrentlyFocusedComponent() != nullptr || !isShowing())
        return;

    // A window that is not active keeps its focus to give back when it is
    // active again; taking it here would take the keyboard from another program.
    if (auto* peer = getPeer(); peer != nullptr && peer->isFocused())
        grabKeyboardFocus();
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (Theme::window());

    // The look for missing media touches every track's file: the library is
    // on the screen first, and the look is made on the pool. The sound output
    // is opened then too, ahead of the first play.
    if (!missingMediaScanPosted)
    {
        // Set before posting, so that further paints do not queue the work again.
        missingMediaScanPosted = true;
        // The call runs from a later message, by which time the component may be gone; the safe
        // pointer is then null.
        juce::MessageManager::callAsync (
            [self = juce::Component::SafePointer<MainComponent> (this)]
            {
                if (self != nullptr)
                {
                    self->model->rescanMissingMediaInBackground();
                    self->model->openOutputAhead();
                }
            });
    }
}

void MainComponent::resized()
{
    // The order of the cuts sets the layout. At the start width of 1180 the working area is 1160
    // wide; the sidebar and gap leave 890, the notes panel and its gap leave 660 for the waveform.
    const auto working = getLocalBounds().reduced (margin);
    auto remaining = working;

    sidebar->setBounds (remaining.removeFromLeft (juce::jmin (sidebarWidth, remaining.getWidth())));
    remaining.removeFromLeft (juce::jmin (gap, remaining.getWidth()));

    if (model->notesPanelVisible)
    {
        notesPanel->setBounds (
            remaining.removeFromRight (juce::jmin (notesPanelWidth, remaining.getWidth())));
        remaining.removeFromRight (juce::jmin (gap, remaining.getWidth()));
    }

    waveformPanel->setBounds (remaining);

    notesViewer->setBounds (working);
    notesViewer->setBackButtonBounds (notesViewerBackButtonArea (working));

    // Unlike the viewer, these two cover the margin as well.
    promptOverlay->setBounds (getLocalBounds());
    dropOverlay->setBounds (getLocalBounds());
}

juce::Rectangle<int> MainComponent::notesViewerBackButtonArea (juce::Rectangle<int> working)
{
    // Where the notes panel would stand beside the sidebar, shown or not, in
    // the coordinates of the viewer, which fills the working area.
    const auto viewerOrigin = working.getPosition();
    // Cut in the same order as in resized(), so in a narrow window the notes area gets only what
    // the sidebar leaves.
    working.removeFromLeft (juce::jmin (sidebarWidth, working.getWidth()));
    working.removeFromLeft (juce::jmin (gap, working.getWidth()));
    const auto notesArea = working.removeFromRight (juce::jmin (notesPanelWidth, working.getWidth()));
    // At the start width the notes area begins at x = 950 in this component, which is 940 in the
    // viewer, whose origin is at 10.
    return NotesPanel::viewerButtonArea (notesArea) - viewerOrigin;
}

//==============================================================================
bool MainComponent::isImportablePath (const juce::String& path)
{
    // juce::File expects an absolute path, so a relative one skips the folder test and is judged
    // by the two checks below.
    if (juce::File::isAbsolutePath (path) && juce::File (path).isDirectory())
        return true;
    return isSupportedAudioFile (path) || isVideoFile (path);
}

bool MainComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One acceptable path is enough to take the whole drag.
    for (const auto& path : files)
        if (isImportablePath (path))
            return true;
    return false;
}

void MainComponent::fileDragEnter (const juce::StringArray& files, int, int)
{
    // A folder counts as one item, whatever it holds.
    int count = 0;
    for (const auto& path : files)
        if (isImportablePath (path))
            ++count;

    dropOverlay->show (count);
}

void MainComponent::fileDragExit (const juce::StringArray&)
{
    dropOverlay->hide();
}

void MainComponent::filesDropped (const juce::StringArray& files, int, int)
{
    // JUCE sends no fileDragExit() when a drag ends in a drop, so the overlay is hidden here too.
    dropOverlay->hide();

    // The whole list goes on, including paths that fileDragEnter() did not count.
    std::vector<juce::String> paths (files.begin(), files.end());
    importPaths (paths);
}

//==============================================================================
void MainComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Done first, so that the refreshes below already find the new colours.
    if (model->darkMode != Theme::isDark())
    {
        Theme::setDark (model->darkMode);
        applyTheme();
    }

    bool panelsChanged = false;
    if (model->notesPanelVisible != shownNotesPanelVisible)
    {
        shownNotesPanelVisible = model->notesPanelVisible;
        notesPanel->setVisible (shownNotesPanelVisible);
        panelsChanged = true;
    }
    // These two are not placed by resized() here; they matter to this class through
    // minimumHeight().
    if (model->eqPanelVisible != shownEqPanelVisible || model->keyboardVisible != shownKeyboardVisible)
    {
        shownEqPanelVisible = model->eqPanelVisible;
        shownKeyboardVisible = model->keyboardVisible;
        panelsChanged = true;
    }
    if (panelsChanged)
    {
        // New limits may leave the window's size as it was, and JUCE then calls no resized(), so
        // the layout is run by hand.
        updateSizeLimits();
        resized();
    }

    if (model->notesViewerOpen != shownNotesViewerOpen)
    {
        shownNotesViewerOpen = model->notesViewerOpen;
        notesViewer->setVisible (shownNotesViewerOpen);
        if (shownNotesViewerOpen)
            notesViewer->toFront (false);
        // Raising the viewer puts it over the prompt, so the prompt goes back on top. The focus is
        // taken on closing as well as on opening.
        promptOverlay->toFront (false);
        grabKeyboardFocus();
    }

    notesViewer->refresh();
    sidebar->refresh();
    waveformPanel->refresh();
    notesPanel->refresh();
    promptOverlay->refresh();
}

void MainComponent::applyTheme()
{
    // The caller has already switched Theme. The shared look takes its colours before
    // sendLookAndFeelChange() tells the component tree, and the panels follow with their own.
    if (auto* lookAndFeel = dynamic_cast<TarnwickLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        lookAndFeel->applyThemeColours();

    if (auto* window = dynamic_cast<juce::ResizableWindow*> (getTopLevelComponent()))
        window->setBackgroundColour (Theme::window());

    sendLookAndFeelChange();
    sidebar->applyTheme();
    notesPanel->applyTheme();
    notesViewer->applyTheme();
    repaint();
}

void MainComponent::updateSizeLimits()
{
    // The main window sets its own limits; another resizable window gets them directly, and
    // without a window nothing happens.
    if (auto* mainWindow = dynamic_cast<MainWindow*> (getTopLevelComponent()))
        mainWindow->updateSizeLimits();
    else if (auto* window = dynamic_cast<juce::ResizableWindow*> (getTopLevelComponent()))
        window->setResizeLimits (minimumWidth(), minimumHeight(), maximumSize, maximumSize);
}
} // namespace tarnwick
