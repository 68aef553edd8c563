#include "library/LibraryReadAhead.h"

#include "library/LibraryJson.h"
#include "platform/MappedFile.h"

#include <future>
#include <mutex>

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
};

std::mutex readAheadLock;
std::optional<ReadAhead> pendingReadAhead;

std::optional<LibraryDocument> readDocument (const juce::File& file)
{
    platform::MappedFile text;
    if (!text.map (file, largestLibraryBytes, libraryTextPadding))
        return std::nullopt;

    return readLibraryText (text.bytes(), LibraryJsonParser::fast, true, [&text] { text.unmap(); }).document;
}
} // namespace

void readLibraryAhead (const juce::File& root)
{
    std::scoped_lock lock (readAheadLock);
    pendingReadAhead = ReadAhead{root, std::async (std::launch::async, readDocument,
                                                   root.getChildFile ("library.json"))};
}

std::optional<LibraryDocument> takeLibraryReadAhead (const juce::File& root)
{
    std::unique_lock lock (readAheadLock);
    if (!pendingReadAhead || pendingReadAhead->root != root)
        return std::nullopt;

    auto document = std::move (pendingReadAhead->document);
    pendingReadAhead.reset();
    lock.unlock();
    return document.get();
}
} // namespace tarnwick
