#include "library/LibraryWriter.h"

#include "library/LibraryJson.h"
#include "platform/FileReplacement.h"
#include "platform/RegularFiles.h"

namespace tarnwick
{
namespace
{
/** Far above any real library (5,000 tracks with twenty notes each take 41 MB). */
constexpr size_t largestBackupBytes = (size_t)512 << 20;
} // namespace

LibraryWriter::LibraryWriter (juce::File document, juce::File backup, bool backupWanted,
                              std::function<void()> onResults, TextWriter textWriter)
    : documentFile (std::move (document)), backupFile (std::move (backup)),
      resultsReady (std::move (onResults)), writeText (std::move (textWriter)), backupPending (backupWanted)
{
    thread = std::thread ([this] { run(); });
}

LibraryWriter::~LibraryWriter()
{
    {
        const std::scoped_lock guard (lock);
        stopping = true;
    }

    changed.notify_all();
    thread.join();
}

std::uint64_t LibraryWriter::write (LibraryDocument snapshot, std::uint64_t serial)
{
    std::uint64_t ticket = 0;

    {
        const std::scoped_lock guard (lock);
        ticket = ++lastTicket;
        waiting = Job{std::move (snapshot), ticket, serial};
    }

    changed.notify_all();
    return ticket;
}

LibraryWriter::Result LibraryWriter::waitFor (std::uint64_t ticket)
{
    std::unique_lock guard (lock);
    changed.wait (guard, [this, ticket] { return lastResult && lastResult->ticket >= ticket; });
    return *lastResult;
}

std::vector<LibraryWriter::Result> LibraryWriter::takeResults()
{
    const std::scoped_lock guard (lock);
    return std::exchange (unreported, {});
}

void LibraryWriter::run()
{
    for (;;)
    {
        Job job;

        {
            std::unique_lock guard (lock);
            changed.wait (guard, [this] { return waiting.has_value() || stopping; });

            // What is waiting at shut-down is the last of the run's work: it is written too.
            if (!waiting)
                return;

            job = std::move (*waiting);
            waiting.reset();
        }

        auto result = save (job);

        // The copy goes here, on this thread, rather than with the message thread's
        // next edit.
        job = {};

        {
            const std::scoped_lock guard (lock);
            lastResult = result;
            unreported.push_back (std::move (result));
        }

        changed.notify_all();

        if (resultsReady)
            resultsReady();
    }
}

LibraryWriter::Result LibraryWriter::save (const Job& job)
{
    Result result;
    result.ticket = job.ticket;
    result.serial = job.serial;

    // A backup that cannot be made is tried again with the next save; the save
    // itself goes on, since a library that cannot be saved loses more.
    if (backupPending && !documentWritten)
        if (backUpOnce().isEmpty())
            backupPending = false;

    if (writeText)
    {
        result.failure = writeText (dumpLibraryJsonText (job.snapshot));
    }
    else
    {
        // Written as it is made: a large library's text is never in memory whole.
        result.failure = platform::replaceFileAtomically (
            documentFile,
            [&job] (juce::OutputStream& stream)
            {
                return writeLibraryJsonText (job.snapshot, [&stream] (std::string_view piece)
                                             { return stream.write (piece.data(), piece.size()); });
            });
    }

    if (result.failure.isEmpty())
        documentWritten = true;

    return result;
}

juce::String LibraryWriter::backUpOnce()
{
    auto read = platform::readRegularFile (documentFile, largestBackupBytes);

    switch (read.outcome)
    {
        case platform::RegularFileRead::Outcome::read:
            return platform::replaceFileAtomically (backupFile, read.bytes.data(), read.bytes.size());
        case platform::RegularFileRead::Outcome::missing:
            // Nothing to back up counts as done: the first save of a new library.
            return {};
        case platform::RegularFileRead::Outcome::failed:
            return read.problem;
        case platform::RegularFileRead::Outcome::notRegular:
        case platform::RegularFileRead::Outcome::tooLarge:
        default:
            return "not a regular file of a library's size";
    }
}

} // namespace tarnwick
