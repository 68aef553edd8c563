#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::platform
{
/** Careful reading, copying and moving of the files the library keeps: only
    regular files are ever opened for reading, so a FIFO, a device or a link to
    one can neither block nor flood the program. Any thread. */

/** What readRegularFile found. */
struct RegularFileRead
{
    enum class Outcome
    {
        read,
        /** Nothing at the path (a dangling link included). */
        missing,
        /** A folder, a FIFO, a socket, a device, or a link to one of them. */
        notRegular,
        /** Larger than the limit; not read. */
        tooLarge,
        /** A regular file that could not be opened or read. */
        failed
    };

    Outcome outcome = Outcome::missing;
    /** The whole file when read; its capacity leaves `padding` bytes spare after the end. */
    std::string bytes;
    /** What went wrong, in the system's own words, for failed. */
    juce::String problem;
};

/** Reads the whole file when it is a regular file (links followed) of at most
    maxBytes. Its kind is checked before it is opened, and again on the opened
    file, so nothing else is ever opened or read. The bytes come with `padding`
    bytes of spare capacity for parsers that read past the end. */
RegularFileRead readRegularFile (const juce::File& file, size_t maxBytes, size_t padding = 0);

/** True when the path names a regular file, or a link to one; never opens it. */
bool isRegularFile (const juce::File& file);

/** When the entry itself (not what a link leads to) last changed status: its
    making, or its move into its folder. Unlike its modification time, no
    program can set it back. Nothing when nothing is at the path. */
std::optional<std::chrono::system_clock::time_point> statusChangeTime (const juce::File& file);

/** True when something is at the path, a dangling link included. */
bool somethingIsAt (const juce::File& file);

/** Renames the entry itself (a link stays a link, pointing where it did), and
    only when nothing is at the target yet. Empty on success, else what went wrong. */
juce::String renameWithoutReplacing (const juce::File& from, const juce::File& to);

/** Copies a regular file onto a new file that nothing else may hold yet
    (created exclusively, never through a link), in blocks, asking `progress`
    after each one. The copy and the folder it is in are flushed to the disk
    before this returns, so a library file that names the copy never outlives
    it. On any failure, or when progress answers false, the new file is removed.
    Empty on success, else what went wrong ("Cancelled." for a cancel). */
juce::String copyFileDurably (const juce::File& source, const juce::File& destination,
                              const std::function<bool (double)>& progress = {});

/** The names in a folder that may be regular files: those the folder's
    listing calls regular, and those whose kind it leaves unknown (the caller
    checks these). Links, folders and anything else are left out. Reads the
    listing alone, so a folder of 50,000 files takes milliseconds. Nothing
    when the folder cannot be read. */
std::vector<juce::String> possibleRegularFilesIn (const juce::File& folder);

/** Flushes the folder's list of entries to the disk; false when that failed. */
bool syncFolder (const juce::File& folder);
} // namespace tarnwick::platform
