#pragma once

#include "library/LibraryDocument.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tarnwick
{
/** Writes copies of the library document into "library.json" on a thread of
    its own, so that a save costs the message thread only the copy.

    Saves are written in the order they were asked for, each through one atomic
    replacement of the file that is checked to the last byte; a copy still
    waiting when a newer one arrives is dropped, since the newer one holds all
    of it. The first save that finds a "library.json" to back up first writes
    that file, as it stood, to the backup (atomically too); until that worked,
    each save tries again, but never once a save of its own has replaced the
    file, so the backup never holds this run's work.

    Owned by the library store. `write`, `waitFor` and `takeResults` are called
    on the message thread; `resultsReady` is called on the writer's thread after
    each save and must only hand the news over. Destroying the writer writes
    what is still waiting and waits for it. */
class LibraryWriter
{
public:
    struct Result
    {
        /** The number write gave the save (or the one it replaced). */
        std::uint64_t ticket = 0;
        /** The store's edit count the saved copy held. */
        std::uint64_t serial = 0;
        /** Empty when "library.json" now holds the copy, else what went wrong. */
        juce::String failure;
    };

    /** Writes the text of "library.json"; empty on success, else what went wrong. */
    using TextWriter = std::function<juce::String (const std::string& text)>;

    /** writeText stands in for the atomic replacement of the file when given. */
    LibraryWriter (juce::File documentFile, juce::File backupFile, bool backupWanted,
                   std::function<void()> resultsReady, TextWriter writeText = {});
    ~LibraryWriter();

    /** Queues the copy, replacing one that has not started yet; the number of the save. */
    std::uint64_t write (LibraryDocument snapshot, std::uint64_t serial);
    /** Blocks until the save of that number, or a later one, has ended; its result. */
    Result waitFor (std::uint64_t ticket);
    /** The results of saves ended since the last call, oldest first. */
    std::vector<Result> takeResults();

private:
    struct Job
    {
        LibraryDocument snapshot;
        std::uint64_t ticket = 0;
        std::uint64_t serial = 0;
    };

    void run();
    Result save (const Job& job);
    juce::String backUpOnce();

    const juce::File documentFile;
    const juce::File backupFile;
    const std::function<void()> resultsReady;
    const TextWriter writeText;

    std::mutex lock;
    std::condition_variable changed;
    std::optional<Job> waiting;
    std::uint64_t lastTicket = 0;
    bool stopping = false;
    std::optional<Result> lastResult;
    std::vector<Result> unreported;

    // The writer's thread only.
    bool backupPending;
    bool documentWritten = false;

    std::thread thread;
};

} // namespace tarnwick
