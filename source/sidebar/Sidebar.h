#pragma once

#include "model/PlayerModel.h"

namespace tarnwick
{
/** The library column of the main window. The main component owns one and
    calls refresh after every change message of the model, and applyTheme after
    a change of colour scheme. Message thread only. */
class Sidebar : public juce::Component
{
public:
    Sidebar (PlayerModel& model, int variant);
    ~Sidebar() override;

    /** Brings the list and the controls in line with the model. */
    void refresh();
    /** Sets the search field's colours for the current scheme. */
    void applyTheme();

    void paint (juce::Graphics&) override;

private:
    PlayerModel& model;

    JUCE_DECLARE_NON_COPYABLE (Sidebar)
};
} // namespace tarnwick
