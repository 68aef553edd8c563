#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string_view>

namespace tarnwick::platform
{
/** A regular file's bytes, mapped read-only from the system's file cache
    rather than copied, with at least `padding` zero bytes readable after the
    end for parsers that read past it. A large library is read this way at
    start-up: the copy into fresh memory, and the page faults it costs, took
    longer than parsing. Only for files the program replaces by renaming,
    never by rewriting in place: a file cut short while mapped would fault.
    Any thread; one owner. */
class MappedFile
{
public:
    MappedFile() = default;
    ~MappedFile();

    /** Maps the file when it is a regular file (links followed) of at most
        maxBytes; false, with nothing mapped, otherwise. Its kind is checked
        before it is opened and on the opened file, as readRegularFile does. */
    bool map (const juce::File& file, std::size_t maxBytes, std::size_t padding);

    std::string_view bytes() const noexcept { return {data, size}; }

    /** Lets the bytes go before the owner does; bytes() is empty after. */
    void unmap() noexcept;

    MappedFile (MappedFile&&) = delete;
    MappedFile (const MappedFile&) = delete;
    MappedFile& operator= (const MappedFile&) = delete;

private:
    const char* data = nullptr;
    std::size_t size = 0;
    std::size_t mappedLength = 0;
};
} // namespace tarnwick::platform
