#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace tarnwick
{
/** What a probe reads from an audio file: its length and, when its tags have
    them, its title and artist. */
struct AudioFileInfo
{
    double duration = 0.0;
    std::optional<juce::String> title;
    std::optional<juce::String> artist;
};

/** The process's single format manager, with the basic formats registered once
    on first use (safe for concurrent first calls). Every reader of audio files
    in the program is made here. */
juce::AudioFormatManager& sharedFormatManager();

} // namespace tarnwick
