#include "library/LibraryReadAhead.h"

#include "library/LibraryJson.h"
#include "platform/MappedFile.h"

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace tarnwick
{
namespace
{
/** As the store's own limit: nothing larger is a library. */
constexpr size_t largestLibraryBytes = (size_t)512 << 20;

struct ReadAhead
{
    juce::File root;
    std::future<std::optional<LibraryDocument>> document;
    std::jthread reader;
};

std::mutex readAheadLock;
std::optional<ReadAhead> pendingReadAhead;
/** A reader whose document was taken, keeping its parser's memory a while
    before it frees it; stopped and joined by the next reading, or as the
    program ends. */
std::jthread finishingReader;

/** How long the parser's memory outlives the hand-over: freeing it stalls the
    other threads' page faults, and the window is being made meanwhile. */
constexpr auto parserKeptAfterHandOver = std::chrono::seconds (2);

void readDocument (std::stop_token stop, const juce::File& file,
                   std::promise<std::optional<LibraryDocument>> promise)
{
    // Freeing the parser's memory of a large library takes a good part of a
    // second, and slows every thread while it runs: the document is handed on
    // first, and the parser goes once the window is up (or the program ends).
    LibraryTextParser parser;
    platform::MappedFile text;
    std::optional<LibraryDocument> document;
    try
    {
        if (text.map (file, largestLibraryBytes, libraryTextPadding))
            document = readLibraryText (
                           text.bytes(), LibraryJsonParser::fast, true, [&text] { text.unmap(); }, &parser)
                           .document;
    }
    catch (...)
    {
        promise.set_exception (std::current_exception());
        return;
    }
    promise.set_value (std::move (document));
    // A text read in runs is still mapped: letting it go takes a while.
    text.unmap();

    std::mutex lock;
    std::unique_lock held (lock);
    std::condition_variable_any().wait_for (held, stop, parserKeptAfterHandOver, [] { return false; });
}
} // namespace

void readLibraryAhead (const juce::File& root)
{
    std::scoped_lock lock (readAheadLock);
    std::promise<std::optional<LibraryDocument>> promise;
    auto document = promise.get_future();
    std::jthread reader (readDocument, root.getChildFile ("library.json"), std::move (promise));
    pendingReadAhead = ReadAhead{root, std::move (document), std::move (reader)};
}

std::optional<LibraryDocument> takeLibraryReadAhead (const juce::File& root)
{
    std::unique_lock lock (readAheadLock);
    if (!pendingReadAhead || pendingReadAhead->root != root)
        return std::nullopt;

    auto document = std::move (pendingReadAhead->document);
    auto reader = std::move (pendingReadAhead->reader);
    pendingReadAhead.reset();
    lock.unlock();

    auto taken = document.get();
    lock.lock();
    finishingReader = std::move (reader);
    return taken;
}
} // namespace tarnwick
