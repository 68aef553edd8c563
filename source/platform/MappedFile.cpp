#include "platform/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::platform
{
MappedFile::~MappedFile()
{
    unmap();
}

bool MappedFile::map (const juce::File& file, std::size_t maxBytes, std::size_t padding)
{
    unmap();
    const auto path = file.getFullPathName();

    // stat first, so that a FIFO or a device is never opened.
    struct stat before
    {
    };
    if (::stat (path.toRawUTF8(), &before) != 0 || !S_ISREG (before.st_mode))
        return false;

    const auto descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0)
        return false;

    struct stat opened
    {
    };
    const auto usable = ::fstat (descriptor, &opened) == 0 && S_ISREG (opened.st_mode) &&
                        opened.st_size > 0 &&
                        (unsigned long long)opened.st_size <= (unsigned long long)maxBytes;
    if (!usable)
    {
        ::close (descriptor);
        return false;
    }

    // A zeroed anonymous region one page longer than the file, with the file
    // mapped over its start: the padding is the rest of the file's last page
    // (zero-filled by the system) or the zeroed page after it.
    const auto pageSize = (std::size_t)::sysconf (_SC_PAGESIZE);
    const auto fileSize = (std::size_t)opened.st_size;
    const auto length = (fileSize + padding + pageSize - 1) / pageSize * pageSize;

    auto* region = ::mmap (nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED)
    {
        ::close (descriptor);
        return false;
    }

    // Not populated here: a large text is read by several threads at once,
    // which fault its pages in faster than this one thread would beforehand.
    auto* mapped = ::mmap (region, fileSize, PROT_READ, MAP_PRIVATE | MAP_FIXED, descriptor, 0);
    ::close (descriptor);
    if (mapped == MAP_FAILED)
    {
        ::munmap (region, length);
        return false;
    }

    // A file that is not in the cache yet is read ahead of the parser.
    ::madvise (mapped, fileSize, MADV_WILLNEED);

    data = static_cast<const char*> (mapped);
    size = fileSize;
    mappedLength = length;
    return true;
}

void MappedFile::unmap() noexcept
{
    if (data != nullptr)
        ::munmap (const_cast<char*> (data), mappedLength);
    data = nullptr;
    size = 0;
    mappedLength = 0;
}
} // namespace tarnwick::platform
