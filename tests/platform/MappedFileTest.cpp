/*
 * Checks that a file mapped into memory shows exactly its own bytes, followed by the requested
 * zero padding, and that unsuitable paths are turned down. One mapped object is reused across the
 * refusals and then for a success, so a failed call must leave it usable.
 */
#include "platform/MappedFile.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tarnwick::platform
{
using tarnwick::test::TemporaryFolder;

TEST (MappedFile, holdsTheFileFollowedByZeroPaddingWhateverItsSizeAgainstThePage)
{
    constexpr size_t padding = 64;
    // The sizes put the end of the file in different places within a 4096-byte page. With 4086
    // bytes the 64 of padding cross into the next page, and with 4096 or 12288 they lie wholly
    // beyond the file's last page.
    for (const size_t size :
         {size_t (1), size_t (4096 - 10), size_t (4096), size_t (3 * 4096), size_t (70000)})
    {
        SCOPED_TRACE (size);
        TemporaryFolder folder;
        std::string text (size, '\0');
        for (size_t i = 0; i < size; ++i)
            text[i] = (char)('a' + i % 26);
        const auto file = folder.child ("library.json");
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

        MappedFile mapped;
        ASSERT_TRUE (mapped.map (file, 1 << 20, padding));
        EXPECT_EQ (mapped.bytes(), text);
        for (size_t i = 0; i < padding; ++i)
            ASSERT_EQ (mapped.bytes().data()[size + i], 0) << "padding byte " << i;
    }
}

TEST (MappedFile, mapsOnlyARegularFileWithinTheLimit)
{
    TemporaryFolder folder;
    const auto file = folder.child ("library.json");
    ASSERT_TRUE (file.replaceWithText ("{}"));
    ASSERT_TRUE (folder.child ("empty.json").create());
    ASSERT_EQ (::mkfifo (folder.child ("fifo").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (file.createSymbolicLink (folder.child ("link.json"), false));

    MappedFile mapped;
    EXPECT_FALSE (mapped.map (file, 1, 0)) << "larger than the limit";
    EXPECT_FALSE (mapped.map (folder.child ("missing.json"), 100, 0));
    EXPECT_FALSE (mapped.map (folder.get(), 100, 0));
    EXPECT_FALSE (mapped.map (folder.child ("fifo"), 100, 0)) << "never opened, so never blocks";
    EXPECT_FALSE (mapped.map (folder.child ("empty.json"), 100, 0));
    EXPECT_TRUE (mapped.bytes().empty());

    // A link to a regular file is followed, unlike the refused paths above.
    ASSERT_TRUE (mapped.map (folder.child ("link.json"), 100, 0));
    EXPECT_EQ (mapped.bytes(), "{}");
}
} // namespace tarnwick::platform
