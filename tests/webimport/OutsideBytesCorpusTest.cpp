/*
 * Each test loads one folder of stored inputs through corpus() and runs them through a reader of
 * outside data. The checks are mostly properties that must hold for whatever the bytes are, such
 * as plain text, a bounded length or an absolute path, not one expected output per input. Each
 * test first demands a minimum number of inputs, because a loop over an empty list would pass
 * without testing anything. The trace in each loop adds the input's file name to a failure.
 */
#include "library/AudioFileInfo.h"
#include "platform/SingleInstance.h"
#include "platform/Utf8Text.h"
#include "webimport/LinkClassifier.h"
#include "webimport/ToolRunner.h"
#include "webimport/YtDlp.h"

#include <gtest/gtest.h>

#include <cstring>

// The inputs kept for the fuzz targets of outside bytes (scripts/fuzz tooloutput,
// message and link): edge cases and every input a target ever found to crash or
// hang a reader, replayed with the targets' own checks.

namespace tarnwick::test
{
namespace
{
// Returns pairs of file name and content. A folder that isn't there gives an empty list and no
// error, which the callers' minimum counts turn into a failure.
std::vector<std::pair<juce::String, std::string>> corpus (const char* subsystem, const char* name)
{
    std::vector<std::pair<juce::String, std::string>> inputs;
    const auto folder = juce::File (juce::String (TARNWICK_TEST_SOURCE_DIR)).getChildFile (subsystem).getChildFile ("corpus").getChildFile (name);

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        // An empty block may have a null data pointer, which must not reach the string
        // constructor.
        inputs.emplace_back (file.getFileName(), bytes.getSize() == 0
                                                     ? std::string()
                                                     : std::string ((const char*)bytes.getData(), bytes.getSize()));
    }

    // Folder listings come in no fixed order; sorting by name keeps runs comparable.
    std::sort (inputs.begin(), inputs.end());
    return inputs;
}

// Plain means valid UTF-8 without control characters, except tab and newline. A carriage return
// fails, as do 0x7f to 0x9f. Validity is checked first because the loop decodes characters and
// relies on well-formed text.
bool isPlainText (const juce::String& text)
{
    const auto* raw = text.toRawUTF8();
    if (!juce::CharPointer_UTF8::isValidString (raw, (int)std::strlen (raw)))
        return false;

    for (auto c : text)
        if ((c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7f && c < 0xa0))
            return false;

    return true;
}
} // namespace

TEST (OutsideBytesCorpus, toolOutputReadsAsPlainText)
{
    const auto inputs = corpus ("webimport", "tooloutput");
    EXPECT_GE (inputs.size(), 6u);

    for (const auto& [name, bytes] : inputs)
    {
        SCOPED_TRACE (name);
        const auto text = decodeOutput (bytes);
        EXPECT_TRUE (isPlainText (text));

        for (const auto& line : juce::StringArray::fromLines (text))
        {
            // The value is a fraction, so 50% reads as 0.5. Lines that hold no progress give no
            // value and are passed over.
            if (const auto percent = parseDownloadPercent (line))
            {
                EXPECT_TRUE (*percent >= 0.0 && *percent <= 1.0);
            }
        }

        EXPECT_LE (cleanToolOutput (text, 200).length(), 200);
        EXPECT_TRUE (isPlainText (classifyYtDlpFailure (text, 1).detail));
    }
}

TEST (OutsideBytesCorpus, theSecondLaunchsMessagesReadAsAbsolutePathsOrNotAtAll)
{
    const auto inputs = corpus ("platform", "message");
    EXPECT_GE (inputs.size(), 6u);
    int read = 0;

    for (const auto& [name, bytes] : inputs)
    {
        SCOPED_TRACE (name);
        const auto paths = platform::SingleInstance::decodePaths (bytes.data(), bytes.size());

        // Refusing a message is a valid outcome. The count after the loop catches a decoder that
        // refuses too many or too few.
        if (!paths)
            continue;

        ++read;
        for (const auto& path : *paths)
            EXPECT_TRUE (path.startsWithChar ('/'));

        // Encoding the paths again must give the very same bytes, so an accepted message has one
        // form only and no part of it was ignored.
        const auto written = platform::SingleInstance::encodePaths (*paths);
        EXPECT_EQ (std::string ((const char*)written.getData(), written.getSize()), bytes);
    }

    EXPECT_EQ (read, 2);
}

TEST (OutsideBytesCorpus, linksAreClassifiedFromTheirUncheckedBytes)
{
    const auto inputs = corpus ("webimport", "link");
    EXPECT_GE (inputs.size(), 8u);

    for (const auto& [name, bytes] : inputs)
    {
        SCOPED_TRACE (name);
        bool wellFormed = false;
        const auto decoded = platform::decodeUtf8 (bytes, &wellFormed);
        EXPECT_TRUE (isPlainText (decoded) || decoded.containsAnyOf ("\t\n") || !wellFormed);

        // The unchecked decoder trusts a lead byte and may read up to three bytes beyond a
        // sequence cut short at the end. The zero bytes give it room, while the length passed on
        // still excludes them from the text.
        const auto padded = bytes + std::string (4, '\0');
        const auto unchecked = juce::String::fromUTF8 (padded.data(), (int)bytes.size());
        const auto link = classifyLink (unchecked);

        if (link.kind != LinkKind::NotALink)
        {
            EXPECT_TRUE (link.url.startsWith ("http://") || link.url.startsWith ("https://")) << link.url;
        }
    }
}
TEST (OutsideBytesCorpus, damagedMediaIsProbedAndReadWithoutFault)
{
    static const char* const extensions[] = {"mp3", "m4a", "wav", "flac", "mp4"};
    const auto inputs = corpus ("library", "media");
    EXPECT_GE (inputs.size(), 15u);
    const auto folder = juce::File::createTempFile ("media-corpus");
    folder.createDirectory();

    for (const auto& [name, bytes] : inputs)
    {
        SCOPED_TRACE (name);
        if (bytes.empty())
            continue;

        // The first byte picks the extension and the rest is the file's content: a first byte of 7
        // gives 7 % 5 = 2, "wav". The cast matters because a plain char may be negative, and so
        // would the index be.
        const auto file = folder.getChildFile (juce::String ("input.") + extensions[(unsigned char)bytes[0] % 5]);
        file.replaceWithData (bytes.data() + 1, bytes.size() - 1);

        if (const auto info = probeAudioFile (file))
        {
            EXPECT_GT (info->duration, 0.0);
        }
        else
        {
            // Damaged files may be refused, but the two whole ones must be recognised.
            EXPECT_FALSE (name == "wav-whole" || name == "flac-whole");
        }

        // Read as playback reads: on from the start, then from the middle.
        if (std::unique_ptr<juce::AudioFormatReader> reader (sharedFormatManager().createReaderFor (file));
            reader != nullptr && reader->numChannels > 0 && reader->numChannels <= 16)
        {
            juce::AudioBuffer<float> buffer ((int)reader->numChannels, 4096);
            // At most 200000 samples are read, in 49 blocks, so a damaged header that claims an
            // enormous length can't keep the test running.
            for (juce::int64 at = 0; at < std::min<juce::int64> (reader->lengthInSamples, 200000); at += 4096)
                reader->read (&buffer, 0, 4096, at, true, true);
            reader->read (&buffer, 0, 4096, reader->lengthInSamples / 2, true, true);
        }
    }

    folder.deleteRecursively();
}
} // namespace tarnwick::test
