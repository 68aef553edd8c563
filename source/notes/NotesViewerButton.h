#pragma once

#include "ui/Widgets.h"

namespace tarnwick
{
/** The large button between the notes panel and the notes viewer: "Notes
    viewer" at the foot of the panel opens the viewer, and the viewer's own
    copy, with backToPlayer set, stands in the same place as "Back to player".
    Message thread only. */
class NotesViewerButton : public FlatButtonBase
{
public:
    NotesViewerButton() = default;

    void setBackToPlayer (bool shouldGoBack);
    bool isBackToPlayer() const noexcept { return backToPlayer; }

    void paint (juce::Graphics&) override;

private:
    bool backToPlayer = false;
};
} // namespace tarnwick
