/*
 * Pins the wording of the import notices: the number counts all files, while the list stops at
 * four names and a fifth becomes "+1 more".
 */
#include <gtest/gtest.h>

#include "model/ImportNotices.h"

namespace tarnwick
{
TEST (ImportNotices, listsAtMostFourNamesAndCountsTheRest)
{
    EXPECT_EQ (skippedFilesNotice ({}), "");
    EXPECT_EQ (skippedFilesNotice ({"a.txt"}), "skipped 1: a.txt");
    EXPECT_EQ (skippedFilesNotice ({"a", "b", "c", "d"}), "skipped 4: a, b, c, d");
    EXPECT_EQ (skippedFilesNotice ({"a", "b", "c", "d", "e"}), "skipped 5: a, b, c, d +1 more");
    EXPECT_EQ (filesNotCopiedNotice ({"take.wav", "clip.mp4"}), "couldn't copy 2: take.wav, clip.mp4");
}
} // namespace tarnwick
