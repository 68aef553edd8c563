/*
 * One test plants a link with a query and a fragment in the tool output, the message and the
 * detail of a failure, gathers a report from them and searches both the JSON and the clipboard
 * text for what should be gone. It then checks that the rest of the wording survived.
 */
#include "webimport/ProblemReport.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace tarnwick
{
TEST (ProblemReport, theLinksQueryAndFragmentAppearNowhereInTheReport)
{
    const juce::String link ("https://example.com/media/page?token=SECRET123&x=1#frag");
    // Every place yt-dlp names the link: whole, by its last path segment, in an error.
    const juce::String output ("[generic] Extracting URL: " + link +
                               "\n"
                               "[generic] page?token=SECRET123&x=1#frag: Downloading webpage\n"
                               "WARNING: [generic] Falling back on generic information extractor\n"
                               "[generic] page?token=SECRET123&x=1#frag: Extracting information\n"
                               "[download] Destination: page?token=SECRET123&x=1 [tw-stream none].mp4\n"
                               "ERROR: Unsupported URL: " +
                               link +
                               "\n"
                               "ERROR: [generic] Unable to download webpage: HTTP Error 404 "
                               "(caused by <HTTPError 404: 'https://example.com/media/page?token=SECRET123&x=1'>)");

    // The message and detail are overwritten so that both surely hold the link, whatever the
    // classifier took from the output.
    auto failure = classifyYtDlpFailure (output, 1);
    failure.message = "yt-dlp couldn't fetch " + link + ".";
    failure.detail = "[generic] page?token=SECRET123&x=1#frag: " + link;

    test::TemporaryFolder folder;
    const auto report = gatherProblemReport (failure, "link", {}, {}, link, {}, folder.child ("tools"));

    for (const auto& text : {reportJson (report), reportClipboardText (report)})
    {
        EXPECT_FALSE (text.contains ("SECRET123")) << text;
        EXPECT_FALSE (text.contains ("frag")) << text;
        // The second parameter is looked for too, since dropping only the token would leave it
        // behind.
        EXPECT_FALSE (text.contains ("x=1")) << text;
    }

    // What is left still reads: the link and its last segment stay, with what followed them.
    EXPECT_TRUE (report.log.contains ("[generic] page: Downloading webpage"));
    // Only the part from the question mark on is cut, in the whole link and in its last segment
    // alike. In the summary, the full stop that directly follows the fragment has to stay.
    EXPECT_TRUE (report.log.contains ("Unsupported URL: https://example.com/media/page"));
    EXPECT_EQ (report.summary, "yt-dlp couldn't fetch https://example.com/media/page.");
}
} // namespace tarnwick
