#include "views/PianoKeyboard.h"

#include "ui/Theme.h"

#include <cmath>

namespace tarnwick
{
namespace
{
constexpr int stripGap = 10;
constexpr int toggleSize = 26;
constexpr int chipRowGap = 4;
constexpr int chipHeight = 17;
constexpr int chipGap = 5;
} // namespace

PianoKeyboard::PianoKeyboard (PlayerModel& playerModel) : model (playerModel), keyStrip (playerModel)
{
    addAndMakeVisible (keyStrip);
    addAndMakeVisible (heatToggle);
    heatToggle.setTooltip ("Visualiser: pitch heat map of the selected passage");
    heatToggle.onClick = [this] { model.setHeatmapEnabled (!model.heatmapEnabled); };
    seenAnalysisGeneration = model.analysisGeneration.load();
    refresh();
}

PianoKeyboard::~PianoKeyboard() = default;

void PianoKeyboard::followAnalysisScheduling()
{
    // Every scheduling of a loop analysis moves the generation on, and the state
    // seen after it is the state it was scheduled for. A state that has become
    // analysable without one (at start-up the model analyses nothing) waits for
    // the next change of loop, equaliser or switch.
    const auto wanted = model.isLoopAnalysisWanted();
    if (const auto generation = model.analysisGeneration.load(); generation != seenAnalysisGeneration)
    {
        seenAnalysisGeneration = generation;
        analysisScheduled = wanted;
    }
    else if (!wanted)
    {
        analysisScheduled = false;
    }
}

juce::String PianoKeyboard::statusText() const
{
    if (analysisScheduled)
    {
        // A profile of the passage now looped that found nothing: the analysis is over.
        const auto& profile = model.displayedProfile;
        const bool current =
            profile && profile->startSeconds == *model.loopA && profile->endSeconds == *model.loopB;
        return current ? "No clear pitch" : juce::String::fromUTF8 ("Analysing loop…");
    }

    const auto track = model.currentTrack();
    if (!track)
        return "Choose a track";
    if (!model.store->hasMediaFile (*track))
        return "Media file missing";
    return "Select a passage";
}

void PianoKeyboard::refresh()
{
    followAnalysisScheduling();

    const auto enabled = model.heatmapEnabled;
    heatToggle.setKind (enabled ? GlyphKind::EyeFilled : GlyphKind::Eye);
    heatToggle.setCustomFill (enabled ? std::optional<juce::Colour> (Theme::surfaceActive()) : std::nullopt);

    std::vector<std::pair<int, double>> notes;
    juce::String newMessage;

    if (enabled)
    {
        if (model.displayedProfile && !model.displayedProfile->strengthByNote.empty())
            notes = model.displayedProfile->strongestNotes();
        else
            newMessage = statusText();
    }

    bool changed = false;

    // Only a new list replaces the chips: one being held keeps sounding through
    // the change messages that playback sends, and goes (silencing it) only when
    // the pitches it stood for are gone.
    if (notes != chipNotes)
    {
        chips.clear();
        for (const auto& [note, strength] : notes)
        {
            chips.push_back (std::make_unique<HeatNoteChip> (model, note, strength));
            addAndMakeVisible (*chips.back());
        }
        chipNotes = std::move (notes);
        changed = true;
    }

    if (newMessage != message)
    {
        message = newMessage;
        changed = true;
    }

    if (enabled != heatShown || (enabled && model.displayedProfile != heatProfile))
    {
        heatShown = enabled;
        heatProfile = enabled ? model.displayedProfile : std::nullopt;
        keyStrip.repaint();
    }

    if (changed)
    {
        resized();
        repaint();
    }
}

void PianoKeyboard::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto column = std::min (width, columnWidth);
    const auto left = width - column;

    keyStrip.setBounds (0, 0, left - std::min (left, stripGap), height);
    heatToggle.setBounds (left, 0, std::min (column, toggleSize), std::min (height, toggleSize));

    const auto toggleHeight = std::min (height, toggleSize);
    const auto top = toggleHeight + std::min (height - toggleHeight, chipRowGap);
    const auto rowHeight = std::min (height - top, chipHeight);
    const auto font = Theme::font (10.0f, 2);

    auto x = left;
    for (auto& chip : chips)
    {
        const auto remaining = width - x;
        const auto textWidth = (int)std::ceil (font.getStringWidthFloat (noteName (chip->getNote())));
        const auto chipWidth = std::min (remaining, textWidth + 10);
        chip->setBounds (x, top, chipWidth, rowHeight);
        x += chipWidth + std::min (remaining - chipWidth, chipGap);
    }
}

void PianoKeyboard::paint (juce::Graphics& g)
{
    if (message.isEmpty())
        return;

    const auto width = getWidth();
    const auto height = getHeight();
    const auto column = std::min (width, columnWidth);
    const auto top = std::min (height, 30);

    g.setColour (Theme::mutedInk());
    g.setFont (Theme::font (10.0f, 0));
    g.drawText (message, width - column, top, column, std::min (height - top, chipHeight),
                juce::Justification::centredLeft, true);
}
} // namespace tarnwick
