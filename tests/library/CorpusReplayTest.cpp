/*
 * Replays stored inputs through the library JSON reader and the peak overview reader, and checks
 * properties that must hold whatever an input contains, not one expected result per file. corpus()
 * loads a folder into sorted pairs of name and bytes, and SCOPED_TRACE puts the name into a
 * failure. Library texts are read by both parsers and the documents compared as dumped text, with
 * newly made ids masked. Inputs that can be read are also written and read back, which must give
 * an equal value and the same bytes.
 */
#include "engine/PeakOverview.h"
#include "library/LibraryJson.h"

#include <gtest/gtest.h>

#include <regex>

// The inputs kept in tests/library/corpus: edge cases of both readers and every
// input the fuzz targets (scripts/fuzz) ever found to crash or hang one.

namespace tarnwick::test
{
namespace
{
juce::File corpusFolder (const char* name)
{
    return juce::File (TARNWICK_TEST_SOURCE_DIR).getChildFile ("library/corpus").getChildFile (name);
}

std::vector<std::pair<juce::String, std::string>> corpus (const char* name)
{
    std::vector<std::pair<juce::String, std::string>> inputs;

    for (const auto& file : corpusFolder (name).findChildFiles (juce::File::findFiles, false, "*"))
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        // An empty file takes a branch of its own, so the data pointer of an empty block, which
        // may be null, is not handed to the string constructor.
        inputs.emplace_back (file.getFileName(),
                             bytes.getSize() == 0
                                 ? std::string()
                                 : std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()));
    }

    // The folder listing promises no order; sorting by name makes the replay order the same on
    // each machine.
    std::sort (inputs.begin(), inputs.end());
    return inputs;
}

/** The text with every id the input does not hold masked: records without an
    id get a new random one at each reading. */
std::string withNewIdsMasked (const std::string& written, const std::string& input)
{
    // The input in upper case without hyphens or braces. An input may spell an id in lower case,
    // in braces or without hyphens, while the dump writes it in upper case with hyphens, so both
    // sides are brought to the bare digits before they are compared.
    std::string digits;
    for (const auto c : input)
        if (c != '-' && c != '{' && c != '}')
            digits += (char)std::toupper ((unsigned char)c);

    // Matches the form in which the dump writes ids; static, so the pattern is compiled once for
    // all inputs.
    static const std::regex id ("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    std::string masked;
    auto from = written.cbegin();

    for (std::sregex_iterator match (written.begin(), written.end(), id), end; match != end; ++match)
    {
        auto text = match->str();
        masked.append (from, written.cbegin() + match->position());
        text.erase (std::remove (text.begin(), text.end(), '-'), text.end());
        // An id given by the input stays visible, so a parser that misreads or swaps one still
        // shows as a difference. An id not found there was made up during the reading and would
        // differ between two readings of the same text.
        masked += digits.find (text) != std::string::npos ? match->str() : "NEW-ID";
        from = written.cbegin() + match->position() + match->length();
    }

    masked.append (from, written.cend());
    return masked;
}
} // namespace

TEST (LibraryCorpus, holdsInputsOfBothReaders)
{
    // An empty or missing folder would let the loops below run zero times and pass, so a minimum
    // number of inputs is required here.
    EXPECT_GT (corpus ("library").size(), 50u);
    EXPECT_GT (corpus ("peaks").size(), 10u);
}

TEST (LibraryCorpus, bothParsersReadEveryTextAlike)
{
    int fastParserTook = 0;

    for (const auto& [name, text] : corpus ("library"))
    {
        SCOPED_TRACE (name);
        const auto reference = readLibraryText (text, LibraryJsonParser::reference);
        // fastOnly shows what the fast parser does by itself; the default reading further down
        // could hide its refusals behind the reference parser.
        const auto fastAlone = readLibraryText (text, LibraryJsonParser::fastOnly);
        const auto fast = readLibraryText (text);

        // Whatever the fast parser takes, it reads as the reference does, error texts included.
        if (!fastAlone.fastParserFailed)
        {
            ++fastParserTook;
            // Has to be an ASSERT: the reference document is dereferenced below on the strength of
            // this match.
            ASSERT_EQ (fastAlone.document.has_value(), reference.document.has_value()) << fastAlone.error;
            EXPECT_EQ (fastAlone.error, reference.error);

            if (fastAlone.document)
            {
                EXPECT_EQ (withNewIdsMasked (dumpLibraryJsonText (*fastAlone.document), text),
                           withNewIdsMasked (dumpLibraryJsonText (*reference.document), text));
            }
        }
        else
        {
            // The fast parser may refuse a text, but must say so with its own prefix. rfind with
            // position 0 is a test for how the string starts.
            EXPECT_TRUE (fastAlone.error.rfind ("fast parser: ", 0) == 0) << fastAlone.error;
        }

        // The reading the store uses answers exactly as the reference for every text.
        ASSERT_EQ (fast.document.has_value(), reference.document.has_value());
        EXPECT_EQ (fast.error, reference.error);
        if (fast.document)
        {
            EXPECT_EQ (withNewIdsMasked (dumpLibraryJsonText (*fast.document), text),
                       withNewIdsMasked (dumpLibraryJsonText (*reference.document), text));
        }
    }

    // A refusal skips the comparison above, so a fast parser that refused everything would pass
    // without this minimum.
    EXPECT_GT (fastParserTook, 40);
}

TEST (LibraryCorpus, theReadersErrorTextsAreTheSameThroughBothParsers)
{
    // 2147483648 is one above the largest 32-bit int. In the text with two volumes the later
    // "loud" replaces 0.5, so the type error is about the value that wins.
    const std::pair<const char*, const char*> cases[] = {
        {"[1]", "library is not an object"},
        {R"({"tracks": [5]})", "track is not an object"},
        {R"({"tracks": [{}]})", "missing required key: id"},
        {R"({"tracks": [{"id": "6F9619FF-8B86-D011-B42D-00C04FC964FF"}]})", "track without fileName"},
        {R"({"tracks": [{"id": "nope", "fileName": "a.wav"}]})", "malformed UUID at key: id"},
        {R"({"tracks": {}})", "expected array at key: tracks"},
        {R"({"groups": [{"trackIDs": ["x"]}]})", "malformed UUID in trackIDs"},
        {R"({"groups": [{"trackIDs": [5]}]})", "expected string in trackIDs"},
        {R"({"version": 2147483648})", "number out of range at key: version"},
        {R"({"version": "1"})", "expected integer at key: version"},
        {R"({"volume": true})", "expected number at key: volume"},
        {R"({"darkMode": 1})", "expected boolean at key: darkMode"},
        {R"({"volume": 0.5, "volume": "loud"})", "expected number at key: volume"},
        {R"({"selectedTrackID": "00000000-0000-0000-0000-000000000000"})",
         "malformed UUID at key: selectedTrackID"},
    };

    for (const auto& [text, error] : cases)
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (readLibraryText (text, LibraryJsonParser::reference).error, error);
        EXPECT_EQ (readLibraryText (text, LibraryJsonParser::fastOnly).error, error);
    }

    // Duplicate keys: the last one wins in both.
    const auto duplicate = R"({"volume": "loud", "volume": 0.25})";
    // The mirror of the duplicate case in the table: the unusable "loud" comes first and is
    // replaced, so it must raise no error.
    EXPECT_EQ (readLibraryText (duplicate, LibraryJsonParser::fastOnly).document->volume, 0.25);
    EXPECT_EQ (readLibraryText (duplicate, LibraryJsonParser::reference).document->volume, 0.25);
}

TEST (LibraryCorpus, everyReadableTextWritesAndReadsBackTheSame)
{
    for (const auto& [name, text] : corpus ("library"))
    {
        SCOPED_TRACE (name);
        const auto read = readLibraryText (text);

        if (!read.document)
            continue;

        const auto written = dumpLibraryJsonText (*read.document);
        // No masking is needed here: ids made up by the first reading are in the written text, and
        // the second reading takes them from it.
        const auto again = readLibraryText (written);
        ASSERT_TRUE (again.document.has_value()) << again.error;
        EXPECT_TRUE (*again.document == *read.document);
        // Comparing the text as well catches what equality lets through, such as 0.0 against -0.0.
        EXPECT_EQ (dumpLibraryJsonText (*again.document), written);
    }
}

TEST (LibraryCorpus, everyReadableOverviewWritesAndReadsBackTheSame)
{
    int readable = 0;

    for (const auto& [name, bytes] : corpus ("peaks"))
    {
        SCOPED_TRACE (name);
        const auto overview = parsePeakOverview (bytes.data(), bytes.size());

        // Refusing an input is a valid answer; for these the test asks no more than that the
        // parser returns.
        if (!overview)
            continue;

        ++readable;
        const auto written = serialisePeakOverview (*overview);
        const auto again = parsePeakOverview (written.getData(), written.getSize());
        ASSERT_TRUE (again.has_value());
        EXPECT_TRUE (*again == *overview);
        EXPECT_TRUE (serialisePeakOverview (*again) == written);
    }

    // An exact count, so a parser that becomes stricter or looser is noticed. Adding a readable
    // file to the folder means raising it.
    EXPECT_EQ (readable, 4);
}
} // namespace tarnwick::test
