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

/** True when the path's extension (the text after the last "." that follows the
    last "/"), in lower case, is one the library imports: mp3, m4a, aac, wav,
    aif, aiff, flac or caf. */
bool isSupportedAudioFile (const juce::String& path);

/** The text trimmed, with its first character and every character after a
    blank, "-" or "/" upper-cased; nothing is lower-cased. Depends on the
    character-type locale for letters beyond ASCII. */
juce::String capitaliseWords (const juce::String& text);

/** The length, title and artist of an audio file, or nothing when it cannot be
    read or holds no audio. Files the framework cannot open on this platform
    (CAF) are measured through the platform's media decoder. Any thread; throws
    nothing. */
std::optional<AudioFileInfo> probeAudioFile (const juce::File& file);

/** Fills `info.title` and `info.artist` from the file's tags, each only when it
    is not empty; anything unreadable leaves them as they were. The file is
    opened read-only and never written. Any thread. */
void readTags (const juce::File& file, AudioFileInfo& info);

} // namespace tarnwick
