#include "library/LibraryReadAhead.h"

#include "library/LibraryJson.h"
#include "platform/RegularFiles.h"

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
    auto read = platform::readRegularFile (file, largestLibraryBytes, libraryTextPadding);
    if (read.outcome != platform::RegularFileRead::Outcome::read)
        return std::nullopt;

    const auto padded = read.bytes.capacity() >= read.bytes.size() + libraryTextPadding;
    return readLibraryText (read.bytes, LibraryJsonParser::fast, padded).document;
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
