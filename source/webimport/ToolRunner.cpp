/*
 * Starts an outside program, polls its output pipe in short waits and turns the way it ended into
 * a result or a sentence for the user. runTool does the work in one blocking loop; runProcess only
 * repacks its result as a single exit code. The raw bytes stay together until the loop is over and
 * then pass through decodeOutput, which decodes first and strips terminal codes second. The
 * functions share no changing state, so each call stands alone.
 */
#include "webimport/ToolRunner.h"

#include "platform/Subprocess.h"
#include "platform/Utf8Text.h"

#include <cerrno>

namespace tarnwick
{
namespace
{
// The longest one read waits, and so about the delay before the time limit or a stop request is
// noticed.
constexpr int readWaitMs = 20;
/** How long a tool that has ended may keep its output pipe open through a child it left. */
constexpr double drainAfterEndMs = 2000.0;
constexpr int terminateGraceMs = 1500;
} // namespace

juce::String ToolRunResult::abnormalEndText() const
{
    if (timedOut)
        return "It took too long and was stopped.";

    if (stopped)
        return "It was stopped before it finished.";

    if (signal != 0)
        return "It was stopped by signal " + juce::String (signal) + " (SIG" + platform::signalName (signal) +
               ").";

    return {};
}

juce::String decodeOutput (std::string_view bytes)
{
    return withoutControlCharacters (platform::decodeUtf8 (bytes));
}

juce::String withoutControlCharacters (const juce::String& text)
{
    juce::String kept;
    kept.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == 0x1b || c == 0x9b)
        {
            // CSI ("ESC [" or 0x9B): parameters and intermediates up to one final byte.
            if (c == 0x9b || *p == '[')
            {
                // The '[' (0x5B) itself lies in the final-byte range, so it has to be passed
                // first. In ESC [ 3 1 m the loop then skips "31", and 'm' (0x6D) ends the
                // sequence.
                if (c == 0x1b)
                    ++p;
                while (!p.isEmpty() && !(*p >= 0x40 && *p <= 0x7e))
                    ++p;
                if (!p.isEmpty())
                    ++p;
            }
            // OSC, DCS and the other strings: up to BEL or the string terminator.
            else if (*p == ']' || *p == 'P' || *p == 'X' || *p == '^' || *p == '_')
            {
                // Starts past the introducing character. Without a terminator the rest of the text
                // is dropped.
                for (++p; !p.isEmpty(); ++p)
                {
                    if (*p == 0x07 || *p == 0x9c)
                    {
                        ++p;
                        break;
                    }
                    if (*p == 0x1b && p[1] == '\\')
                    {
                        p += 2;
                        break;
                    }
                }
            }
            // Any other escape: its one following character.
            else if (!p.isEmpty())
            {
                // An ESC at the very end has nothing after it; the check above keeps p from
                // stepping past the end of the text.
                ++p;
            }

            continue;
        }

        // Carriage returns go too, so "\r\n" comes out as "\n". 0x7F to 0x9F are DEL and the C1
        // controls.
        if ((c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7f && c < 0xa0))
            continue;

        kept += c;
    }

    return kept;
}

ToolRunResult runTool (const juce::StringArray& arguments, int timeLimitMs, const juce::String& searchPath,
                       const ToolStopCheck& stopRequested)
{
    ToolRunResult result;

    platform::Subprocess::Options options;
    options.arguments = arguments;
    if (searchPath.isNotEmpty())
        options.environment.emplace_back ("PATH", searchPath);

    int error = 0;
    auto process = platform::Subprocess::start (options, error);

    if (process == nullptr)
    {
        result.launchError = launchErrorText (error);
        return result;
    }

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeLimitMs;
    std::string bytes;
    bool pipeOpen = true;
    double endedAt = -1.0;

    while (pipeOpen)
    {
        pipeOpen = process->read (bytes, readWaitMs);
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (now > deadline)
        {
            // A tool that ended by itself before this moment isn't marked, even if a child still
            // holds the pipe; its own exit code is reported below.
            result.timedOut = process->isRunning();
            break;
        }

        if (stopRequested && stopRequested())
        {
            // A tool that has ended keeps its own answer; wait() ends what it left.
            result.stopped = process->isRunning();
            break;
        }

        if (endedAt < 0.0 && !process->isRunning())
            endedAt = now;

        if (endedAt >= 0.0 && now - endedAt > drainAfterEndMs)
            break;
    }

    if (result.timedOut || result.stopped)
    {
        process->endGroup (terminateGraceMs);
        // Picks up, without waiting, what was printed before or while the group was ended.
        process->read (bytes, 0);
    }

    const auto exit = process->wait();
    // Decoded in one piece, so a UTF-8 character split between two reads comes out whole.
    result.output = decodeOutput (bytes);

    if (!result.timedOut && !result.stopped)
    {
        // A tool ended by a signal has no exit code; 1 keeps it from looking like a success. After
        // a time limit or a stop both fields keep their defaults, 1 and 0.
        result.exitCode = exit.exited ? exit.exitCode : 1;
        result.signal = exit.exited ? 0 : exit.signal;
    }

    return result;
}

juce::String runProcess (const juce::StringArray& arguments, int timeLimitMs, int* exitCode,
                         juce::String* launchError, const juce::String& searchPath,
                         const ToolStopCheck& stopRequested)
{
    const auto result = runTool (arguments, timeLimitMs, searchPath, stopRequested);

    // *exitCode isn't written when the tool didn't start, so a caller has to look at the launch
    // error first.
    if (!result.started())
    {
        if (launchError != nullptr)
            *launchError = result.launchError;
        return {};
    }

    if (exitCode != nullptr)
        *exitCode = result.timedOut      ? 124
                    : result.stopped     ? 125
                    : result.signal != 0 ? 128 + result.signal
                                         : result.exitCode;

    return result.output;
}

juce::String launchErrorText (int error)
{
    juce::String sentence;

    switch (error)
    {
        // ENOENT is also what a script gets when its interpreter is missing, hence the second half
        // of the sentence.
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
            sentence = "The system couldn't find the yt-dlp file, or the program it needs to run it.";
            break;
        case EACCES:
        case EPERM:
            sentence =
                "The system refused to run yt-dlp (permission denied). Its file may not be marked as a "
                "program, or its folder may not allow programs to run.";
            break;
        case ENOEXEC:
        case ELIBBAD:
        case EINVAL:
            sentence = "That yt-dlp isn't a program this computer can run. It may be the wrong version, or a "
                       "download that broke.";
            break;
        case ETXTBSY:
            sentence = "The yt-dlp file is still being written, so it can't run yet.";
            break;
        case E2BIG:
        case ENOMEM:
        case EAGAIN:
        case EMFILE:
        case ENFILE:
            sentence = "The computer was short of resources and couldn't start yt-dlp.";
            break;
        default:
            sentence = "The system couldn't start yt-dlp.";
            break;
    }

    // Never empty, whatever the number: ToolRunResult::started() takes an empty launchError to
    // mean that the tool started.
    return sentence + " (error " + platform::errorName (error) + ")";
}
} // namespace tarnwick
