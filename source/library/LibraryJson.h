#pragma once

#include "library/LibraryDocument.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick
{
/** The library document to and from its JSON text ("library.json").

    Reading is strict about kinds and lenient about absence: a missing key, or
    one holding null, takes its default, while a value of the wrong kind, a
    malformed id or a number its field cannot hold makes the whole text
    unreadable. The readers throw std::runtime_error (or let the JSON library's
    own errors through); `parseLibraryJson` turns any of them into no document.

    Texts are parsed by a fast parser (simdjson) and read by the same rules as
    the JSON library's tree (nlohmann), which stays the reference: the same
    documents, the same error texts, the last of duplicate keys winning, invalid
    UTF-8 and lone surrogates refused. Whatever the fast parser does not take is
    handed to the reference, so every text reads alike either way.

    Writing gives members in ascending byte order of their keys, two-space
    indent, line feeds only, no final line feed, doubles in their shortest exact
    form with a decimal point or exponent, and null for a double that is not
    finite. Bytes of a string that are not valid UTF-8 are written as U+FFFD, so
    writing never fails.

    Pure and reentrant: any thread. */

/** The spare bytes after the end of a text that the fastest reading wants: a
    std::string with that much spare capacity is parsed in place, anything else
    is copied first. */
constexpr size_t libraryTextPadding = 64;

enum class LibraryJsonParser
{
    /** The fast parser, and the reference for what it does not take. */
    fast,
    /** The fast parser alone (tests and the benchmark). */
    fastOnly,
    /** The JSON library's own parser and tree. */
    reference
};

/** A reading of the text: the document, or the text of the first error. */
struct LibraryTextReading
{
    std::optional<LibraryDocument> document;
    std::string error;
    /** The fast parser did not take the text as JSON (fastOnly only). */
    bool fastParserFailed = false;
};

/** The memory the fast parser takes for a reading (for a large library, more
    than the text), for a caller that frees it after handing the document on
    rather than before readLibraryText returns. One reading at a time. */
class LibraryTextParser
{
public:
    LibraryTextParser();
    ~LibraryTextParser();

    struct Buffers;
    std::unique_ptr<Buffers> buffers;
};

/** padded: at least libraryTextPadding readable bytes follow the text, so the
    fast parser need not copy it. textTaken, when given, is called once the
    text is no longer read (the fast parser has taken it, before the document
    is built), so that the caller can free it early; not called when the text
    goes on to the reference parser, nor for a large library read in runs
    (LibraryTextInRuns.h), whose text is read to the end. */
LibraryTextReading readLibraryText (std::string_view utf8, LibraryJsonParser parser = LibraryJsonParser::fast,
                                    bool padded = false, const std::function<void()>& textTaken = {},
                                    LibraryTextParser* keptParser = nullptr);

/** Parses one JSON value (nothing but white space after it) and reads the
    document from it; no document when anything is wrong with the text. */
std::optional<LibraryDocument> parseLibraryJson (const juce::String& text);
/** As parseLibraryJson, straight from the file's UTF-8 bytes. */
std::optional<LibraryDocument> parseLibraryJsonText (std::string_view utf8);

/** The document as the text of "library.json". */
juce::String dumpLibraryJson (const LibraryDocument& document);
/** As dumpLibraryJson, as the UTF-8 bytes to write. */
std::string dumpLibraryJsonText (const LibraryDocument& document);
/** The same bytes handed to sink in pieces of about a megabyte, in order, so
    that a large library's text is never in memory whole; false when the sink
    returned false, after which it is given nothing more. */
bool writeLibraryJsonText (const LibraryDocument& document,
                           const std::function<bool (std::string_view piece)>& sink);

LibraryDocument readLibraryDocument (const nlohmann::json& value);
nlohmann::json writeLibraryDocument (const LibraryDocument& document);

// Element readers and writers, one pair per record.
Track readTrack (const nlohmann::json& value);
nlohmann::json writeTrack (const Track& track);
/** The band list of a track from its "eq" object: the five defaults unless
    "bands" holds exactly five bands, which are taken unclamped. */
std::vector<EqBand> readEq (const nlohmann::json& value);
nlohmann::json writeEq (const std::vector<EqBand>& bands);
EqBand readBand (const nlohmann::json& value);
nlohmann::json writeBand (const EqBand& band);
Lick readLick (const nlohmann::json& value);
nlohmann::json writeLick (const Lick& lick);
Marker readMarker (const nlohmann::json& value);
nlohmann::json writeMarker (const Marker& marker);
/** Track groups and note groups alike. */
ItemGroup readGroup (const nlohmann::json& value);
nlohmann::json writeGroup (const ItemGroup& group);

// Array readers: an empty list when the key is absent, "expected array at
// key: " + key when it is not an array, else each element read in order.
std::vector<Track> readTracks (const nlohmann::json& object);
/** `key` is "groups" or "noteGroups". */
std::vector<ItemGroup> readGroups (const nlohmann::json& object, const char* key);
std::vector<Lick> readLicks (const nlohmann::json& object);
std::vector<Marker> readMarkers (const nlohmann::json& object);
std::vector<EqBand> readBands (const nlohmann::json& object);
std::vector<juce::Uuid> readIdList (const nlohmann::json& object);
std::vector<juce::String> readTags (const nlohmann::json& object);

// Typed getters. A key is present when `object` is an object holding the key
// with a value other than null; otherwise the fallback is returned.
bool hasKey (const nlohmann::json& object, const char* key);
/** Any number (a fraction cut toward zero) or a boolean; a value beyond the
    range of int is an error. */
int intAt (const nlohmann::json& object, const char* key, int fallback);
/** Any number, nothing else. */
double doubleAt (const nlohmann::json& object, const char* key, double fallback);
bool boolAt (const nlohmann::json& object, const char* key, bool fallback);
juce::String stringAt (const nlohmann::json& object, const char* key, const juce::String& fallback);
std::optional<int> optionalIntAt (const nlohmann::json& object, const char* key);
std::optional<double> optionalDoubleAt (const nlohmann::json& object, const char* key);
/** The id at the key; malformed or nil is an error. When absent: an error if
    required, else a new random id. */
juce::Uuid uuidAt (const nlohmann::json& object, const char* key, bool required);

/** Trims white space, drops every "-", "{" and "}", and needs exactly 32
    hexadecimal digits of either case; the nil id for anything else. */
juce::Uuid uuidFromString (const juce::String& text);
/** The 36-character dashed form in upper case. */
juce::String uuidToString (const juce::Uuid& id);

} // namespace tarnwick
