#pragma once

#include "webimport/ToolRunner.h"
#include "webimport/YtDlp.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace tarnwick
{
/** A report of a failed web import that the user chose to send: the only way any
    diagnostic leaves this computer. */
struct ProblemReport
{
    juce::String topic;
    juce::String summary;
    juce::String email;
    juce::String note;
    std::vector<std::pair<juce::String, juce::String>> facts;
    juce::String log;
};

/** "app", "platform", "system", "cpu" and "language". */
std::vector<std::pair<juce::String, juce::String>> reportFacts();

/** The link as a report carries it: without its query and fragment, which can
    hold what the user would not want to send. */
juce::String linkForReport (const juce::String& link);

/** Fills a report with the system's facts and those of the link, the failure and
    the tools. Pool threads: it asks the yt-dlp for its version (up to 60 s, or
    until the stop check answers true). */
ProblemReport gatherProblemReport (const YtDlpFailure& failure, const juce::String& topic,
                                   const juce::String& email, const juce::String& note,
                                   const juce::String& link, const juce::String& ytDlpPath,
                                   const juce::File& tools, const ToolStopCheck& stop = {});

/** The request body: compact JSON with sorted keys; text that is no valid UTF-8
    comes out with replacement characters. */
juce::String reportJson (const ProblemReport& report);

/** The report as plain text, for the clipboard; exactly what is sent, but the
    e-mail address. */
juce::String reportClipboardText (const ProblemReport& report);

/** Posts the report to baseAddress + "/api/report.php" and answers with an empty
    text when the server took it, else a sentence for the user. The address must be
    https (loopback excepted, for tests); no redirect is followed and the reply is
    read only up to a small size. Pool threads only; a stop check that answers true
    gives the request up. */
juce::String sendReport (const ProblemReport& report, const juce::String& baseAddress,
                         const ToolStopCheck& stop = {});
} // namespace tarnwick
