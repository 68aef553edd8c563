/*
 * Gathers what is known about a yt-dlp failure into a report and renders it as JSON for the report
 * server or as plain text for the clipboard. gatherProblemReport comes first: it collects the
 * facts about the system and the tools, and takes the link's query and fragment out of the tool's
 * output, since they can hold tokens. sendReport renders the JSON itself, posts it and judges the
 * reply by its body; an empty text means the server took the report. Gathering and sending both
 * take a stop check.
 */
#include "webimport/ProblemReport.h"

#include "platform/HttpFetch.h"
#include "platform/SystemFacts.h"
#include "webimport/ToolInstallation.h"
#include "webimport/ToolLocations.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>

namespace tarnwick
{
namespace
{
constexpr size_t maxReplyBytes = 65536;
constexpr int maxShownMessageCharacters = 300;
constexpr int failureDetailLimit = 2000;

// An unset variable and an empty one look the same to the caller, which lets languageFact pass
// over both.
juce::String environmentText (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}

/** "en-US" from the first of LC_ALL, LC_MESSAGES and LANG that is set ("en_US.UTF-8"). */
juce::String languageFact()
{
    juce::String locale;

    for (const auto* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (locale = environmentText (name); locale.isNotEmpty())
            break;

    // Encoding and modifier go before the split: "de_AT.UTF-8" becomes "de_AT" and then "de-AT".
    const auto base =
        locale.upToFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf ("@", false, false);
    auto language = base.upToFirstOccurrenceOf ("_", false, false).toLowerCase();
    auto country = base.fromFirstOccurrenceOf ("_", false, false).toUpperCase();

    // "C" and "POSIX" are locales without a language, so "C.UTF-8" ends as "en-US". Language and
    // country fall back separately: "fr" alone gives "fr-US".
    if (language.isEmpty() || language == "c" || language == "posix" ||
        !language.containsOnly ("abcdefghijklmnopqrstuvwxyz"))
        language = "en";

    if (country.isEmpty() || !country.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"))
        country = "US";

    return language + "-" + country;
}

// Gives the bare host for messages to the user, without scheme, path and port. An address without
// "://" gives an empty text, because JUCE's fromFirstOccurrenceOf answers nothing when it finds no
// match.
juce::String hostOf (const juce::String& address)
{
    return address.fromFirstOccurrenceOf ("://", false, false)
        .upToFirstOccurrenceOf ("/", false, false)
        .upToFirstOccurrenceOf (":", false, false);
}

std::string utf8 (const juce::String& text)
{
    return text.toStdString();
}

/** One line of at most a few hundred characters, without control characters. */
juce::String shownMessage (const juce::String& message)
{
    // The server writes this text, so line breaks and other control characters become blanks and
    // the length is capped at 300 characters plus the dots.
    juce::String line;
    for (auto c : message)
        line += juce::String::charToString (c < 0x20 || c == 0x7f ? (juce::juce_wchar)' ' : c);

    line = line.trim();
    return line.length() > maxShownMessageCharacters ? line.substring (0, maxShownMessageCharacters) + "..."
                                                     : line;
}

// Collects the server's reply in memory. It accepts every status, because the body of an error
// answer may hold a message worth showing. The stop check is held by reference and must outlive
// the transfer; an empty one never stops it.
struct ReplyReceiver : platform::HttpReceiver
{
    explicit ReplyReceiver (const ToolStopCheck& stopCheck) : stop (stopCheck) {}

    bool responseStarted (const platform::HttpResponse&) override { return true; }

    bool bodyReceived (const char* data, size_t size) override
    {
        bytes.append (data, size);
        return bytes.size() <= maxReplyBytes && keepGoing();
    }

    bool keepGoing() override { return !(stop && stop()); }

    const ToolStopCheck& stop;
    std::string bytes;
};
} // namespace

std::vector<std::pair<juce::String, juce::String>> reportFacts()
{
    return {{"app", TARNWICK_VERSION_STRING},
            {"platform", "linux"},
            {"system", platform::operatingSystemDescription()},
            {"cpu", platform::machineArchitecture() + ", " + platform::processorModel()},
            {"language", languageFact()}};
}

juce::String linkForReport (const juce::String& link)
{
    // The result must stay a prefix of the link: gatherProblemReport takes everything after its
    // length as the part to hide.
    return link.upToFirstOccurrenceOf ("#", false, false).upToFirstOccurrenceOf ("?", false, false);
}

ProblemReport gatherProblemReport (const YtDlpFailure& failure, const juce::String& topic,
                                   const juce::String& email, const juce::String& note,
                                   const juce::String& link, const juce::String& ytDlpPath,
                                   const juce::File& tools, const ToolStopCheck& stop)
{
    const auto shownLink = linkForReport (link);

    // What yt-dlp printed names the link too, whole or by its last path segment
    // ("[generic] page?token=…#frag: Downloading webpage"): wherever either is
    // followed by the query or the fragment, those go, up to the next blank or quote.
    const auto hidden = link.substring (shownLink.length());
    // Empty for a link without a path, or with one that ends in "/"; the loop below then skips it,
    // as an empty text would match everywhere.
    const auto lastSegment = shownLink.fromFirstOccurrenceOf ("://", false, false)
                                 .fromFirstOccurrenceOf ("/", false, false)
                                 .fromLastOccurrenceOf ("/", false, false);

    const auto scrub = [&] (juce::String text)
    {
        if (hidden.isEmpty())
            return text;

        // Removes query and fragment where they appear together exactly as in the link. The loop
        // below handles altered forms: with "?token=1#frag" hidden, a printed "page?token=1"
        // doesn't match here.
        text = text.replace (hidden, {});

        for (const auto& named : {shownLink, lastSegment})
        {
            if (named.isEmpty())
                continue;

            // Goes on from one character past the last match, so the search advances whether or
            // not something was cut, and indexes stay valid as the text shrinks.
            for (int at = text.indexOf (named); at >= 0; at = text.indexOf (at + 1, named))
            {
                const auto tail = at + named.length();

                // A match not followed by a query or fragment is left alone; a short last segment
                // may well be an ordinary word in the output.
                if (tail >= text.length() || (text[tail] != '?' && text[tail] != '#'))
                    continue;

                auto end = tail;
                while (end < text.length() && !juce::CharacterFunctions::isWhitespace (text[end]) &&
                       text[end] != '"' && text[end] != '\'' && text[end] != '>')
                    ++end;

                // "page?token=…: Downloading webpage" keeps its colon.
                if (end > tail + 1 && text[end - 1] == ':')
                    --end;

                text = text.substring (0, tail) + text.substring (end);
            }
        }

        return text;
    };

    ProblemReport report;
    report.topic = topic;
    report.summary = scrub (failure.message);
    report.email = email;
    report.note = note;
    report.log = scrub (failure.output);
    report.facts = reportFacts();
    report.facts.emplace_back ("link", shownLink);
    // Cleaned and limited first, then scrubbed like the message and the log, since the detail can
    // name the link too.
    report.facts.emplace_back ("failure", scrub (cleanToolOutput (failure.detail, failureDetailLimit)));

    // Zero is left out, so the fact appears just when there is a failing code to tell.
    if (failure.exitCode != 0)
        report.facts.emplace_back ("exit code", juce::String (failure.exitCode));

    const auto searchPath = toolSearchPath (tools);
    juce::String ytDlpFact ("none found");

    if (ytDlpPath.isNotEmpty() && juce::File (ytDlpPath).existsAsFile())
    {
        juce::String reason;
        const auto version = ytDlpVersion (juce::File (ytDlpPath), &reason, searchPath, stop);
        // Reads as the version, or as "won't run: " with the reason when no version came back,
        // followed in brackets by where this yt-dlp comes from.
        ytDlpFact = (version.isNotEmpty() ? version : "won't run: " + reason) + " (" +
                    toolSourceName (ytDlpPath, tools) + ")";
    }

    report.facts.emplace_back ("yt-dlp", ytDlpFact);

    for (const auto& tool : {toolNames::deno, toolNames::ffmpeg})
    {
        const auto found = findTool (tool, tools);
        report.facts.emplace_back (tool, found.isNotEmpty() && juce::File (found).existsAsFile() ? "found"
                                                                                                 : "none");
    }

    return report;
}

juce::String reportJson (const ProblemReport& report)
{
    // The map makes the facts one JSON object, sorted by name. Should a name occur twice, the
    // later value stays; the clipboard text keeps the list's own order and shows both.
    std::map<std::string, std::string> facts;
    for (const auto& [name, value] : report.facts)
        facts[utf8 (name)] = utf8 (value);

    nlohmann::json body = {{"topic", utf8 (report.topic)},
                           {"summary", utf8 (report.summary)},
                           {"email", utf8 (report.email.trim())},
                           {"note", utf8 (report.note.trim())},
                           {"facts", facts},
                           {"log", utf8 (report.log)}};

    // Tool output may hold bytes that aren't valid UTF-8. With the default handler dump would
    // throw on them; this one puts the replacement character in their place.
    const auto text = body.dump (-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return juce::String::fromUTF8 (text.data(), (int)text.size());
}

juce::String reportClipboardText (const ProblemReport& report)
{
    juce::String text;
    text << "Tarnwick report: " << report.topic << "\n\n" << report.summary << "\n";

    if (const auto note = report.note.trim(); note.isNotEmpty())
        text << "\n" << note << "\n";

    text << "\n";

    for (const auto& [name, value] : report.facts)
        text << name << ": " << value << "\n";

    if (report.log.isNotEmpty())
        text << "\n--- yt-dlp output ---\n" << report.log << "\n";

    return text;
}

juce::String sendReport (const ProblemReport& report, const juce::String& baseAddress,
                         const ToolStopCheck& stop)
{
    if (baseAddress.isEmpty())
        return "Tarnwick has no report server set up, so the report can't be sent from here.";

    const auto host = hostOf (baseAddress);

    // Checked before the JSON is built, because the report can carry an email address and a log.
    // Plain http passes for a loopback address.
    if (!baseAddress.startsWithIgnoreCase ("https://") && !platform::isLoopbackUrl (baseAddress))
        return "The report server's address isn't a secure (https) one, so Tarnwick won't send the report "
               "to " +
               host + ".";

    platform::HttpRequest request;
    request.url = baseAddress + "/api/report.php";
    request.method = "POST";
    request.body = reportJson (report).toStdString();
    request.headers = {"Content-Type: application/json"};
    // No redirect is followed, so the report goes to the configured host and nowhere else.
    request.maxRedirects = 0;
    request.httpsOnly = true;

    ReplyReceiver reply (stop);
    const auto result = platform::httpFetch (request, reply);

    // Without any answer there is no status to name, so the connection gets the blame. Once an
    // answer was seen, an unfinished transfer gives the sentence with its status, for example
    // "(500)".
    if (!result.responseSeen && result.outcome != platform::HttpOutcome::Completed)
        return "Couldn't reach " + host + ". Check your connection.";

    const auto didNotTake = host + " didn't take the report (" + juce::String (result.response.status) + ").";

    if (result.outcome != platform::HttpOutcome::Completed)
        return didNotTake;

    try
    {
        // The body decides, not the status: a 200 whose body isn't JSON makes parse throw and ends
        // at the last return as not taken.
        const auto answer = nlohmann::json::parse (reply.bytes);

        if (!answer.is_object())
            return didNotTake;

        // On a const json object, operator[] with a missing key is undefined behaviour, so
        // contains has to come first in each of these tests.
        if (answer.contains ("ok") && answer["ok"].is_boolean() && answer["ok"].get<bool>())
            return {};

        if (answer.contains ("ok") && !answer["ok"].is_boolean())
            return didNotTake;

        // Reached when "ok" is false or absent. A reply of {"ok": false, "message": "Too many
        // reports"} shows the user "Too many reports"; without a usable message the sentence with
        // the status stands in.
        if (answer.contains ("message") && answer["message"].is_string())
        {
            const auto& message = answer["message"].get_ref<const std::string&>();
            if (!message.empty())
                return shownMessage (juce::String::fromUTF8 (message.data(), (int)message.size()));
        }
    }
    catch (...)
    {
    }

    return didNotTake;
}
} // namespace tarnwick
