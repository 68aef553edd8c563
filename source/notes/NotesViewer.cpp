#include "notes/NotesViewer.h"

#include "ui/Theme.h"

namespace tarnwick
{
NotesViewer::Canvas::Canvas() = default;

void NotesViewer::Canvas::zoomAbout (juce::Point<float>, float factor)
{
    zoom = juce::jlimit (0.5f, 4.0f, zoom * factor);
    repaint();
}

NotesViewer::NotesViewer (PlayerModel& playerModel) : model (playerModel), controlBar (playerModel, true)
{
    addAndMakeVisible (canvas);
    addAndMakeVisible (controlBar);
    setVisible (false);
}

NotesViewer::~NotesViewer() = default;

void NotesViewer::refresh()
{
    controlBar.refresh();
}

void NotesViewer::applyTheme()
{
    repaint();
}

void NotesViewer::setBackButtonBounds (juce::Rectangle<int> bounds)
{
    if (bounds == backButtonBounds)
        return;
    backButtonBounds = bounds;
    resized();
}

void NotesViewer::frameAll (bool) {}

bool NotesViewer::handleKey (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        model.setNotesViewerOpen (false);
        return true;
    }
    return false;
}

void NotesViewer::paint (juce::Graphics& g)
{
    g.fillAll (Theme::window());
}

void NotesViewer::resized()
{
    auto area = getLocalBounds();
    controlBar.setBounds (area.removeFromBottom (46));
    canvas.setBounds (area);
}

void NotesViewer::timerCallback()
{
    stopTimer();
}
} // namespace tarnwick
