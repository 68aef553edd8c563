#include "library/LibraryTextInRuns.h"

#include "library/LibraryJsonRules.h"
#include "platform/HeapSteps.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace tarnwick
{
namespace
{
using json_rules::TapeValue;

constexpr std::string_view tracksOpening = "\n  \"tracks\": [";
constexpr std::string_view tracksClosing = "\n  ]";
constexpr std::string_view betweenTracks = "\n    },\n    {";
/** Stands where the tracks were in the rest of the document: its string holds a
    NUL, which no text the writer makes holds, and its text is looked for in the
    rest, so that the placeholder found after parsing is surely this one. */
constexpr std::string_view placeholderText = "[\"\\u0000tarnwick: tracks read apart\"]";
constexpr std::string_view placeholderValue{"\0tarnwick: tracks read apart", 28};

constexpr size_t mostThreads = 8;
/** Pieces per thread: smaller pieces keep each thread's parser small, and
    spread the work when one piece reads slower. */
constexpr size_t piecesPerThread = 4;

struct Piece
{
    std::string_view text;
    std::vector<Track> tracks;
    bool failed = false;
};

/** The pieces of the list's inside, each a whole number of tracks, cut where
    one track ends and the next begins near each of `count` equal shares. */
std::vector<Piece> cutIntoPieces (std::string_view inside, size_t count)
{
    std::vector<Piece> pieces;
    size_t begin = 0;

    for (size_t share = 1; share < count; ++share)
    {
        const auto target = std::max (begin, inside.size() * share / count);
        const auto cut = inside.find (betweenTracks, target);
        if (cut == std::string_view::npos)
            break;

        // The piece ends with its track's "}", the next begins after the comma.
        const auto end = cut + betweenTracks.find ('}') + 1;
        pieces.push_back ({inside.substr (begin, end - begin), {}, false});
        begin = end + 1;
    }

    pieces.push_back ({inside.substr (begin), {}, false});
    return pieces;
}

/** Parses "[" + piece + "]" and reads its tracks; false when either fails. */
bool readPiece (Piece& piece, simdjson::dom::parser& parser, std::vector<char>& buffer)
{
    const auto length = piece.text.size() + 2;
    buffer.resize (length + simdjson::SIMDJSON_PADDING);
    buffer[0] = '[';
    std::copy (piece.text.begin(), piece.text.end(), buffer.begin() + 1);
    buffer[length - 1] = ']';

    const auto parsed = parser.parse (buffer.data(), length, false);
    if (parsed.error() || parsed.value_unsafe().type() != simdjson::dom::element_type::ARRAY)
        return false;

    try
    {
        const auto list = simdjson::dom::array (parsed.value_unsafe());
        piece.tracks.reserve (list.size());
        for (const auto element : list)
            piece.tracks.push_back (json_rules::trackFrom (TapeValue (element)));
    }
    catch (...)
    {
        return false;
    }

    return true;
}

/** Reads every piece on up to `threads` threads (this one among them). */
void readPieces (std::vector<Piece>& pieces, size_t threads, LibraryRunParsers& parsers)
{
    std::atomic<size_t> next{0};
    parsers.clear();
    for (size_t i = 0; i < threads; ++i)
        parsers.push_back (std::make_unique<simdjson::dom::parser>());

    auto readRun = [&] (size_t thread)
    {
        std::vector<char> buffer;
        for (auto i = next++; i < pieces.size(); i = next++)
            pieces[i].failed = !readPiece (pieces[i], *parsers[thread], buffer);
    };

    // A thread that cannot be had leaves its share to the others.
    std::vector<std::jthread> helpers;
    helpers.reserve (threads - 1);
    for (size_t thread = 1; thread < threads; ++thread)
    {
        try
        {
            helpers.emplace_back (readRun, thread);
        }
        catch (const std::system_error&)
        {
            break;
        }
    }

    readRun (0);
}

bool holdsThePlaceholder (const TapeValue& rest)
{
    const auto tracks = rest.members().member ("tracks");
    if (!tracks || !tracks->isArray() || tracks->elementCount() != 1)
        return false;

    auto found = false;
    tracks->forEachElement ([&found] (const TapeValue& element)
                            { found = element.isString() && element.string() == placeholderValue; });
    return found;
}
} // namespace

std::optional<LibraryDocument> readLibraryTextInRuns (std::string_view utf8, LibraryRunParsers& parsers)
{
    const auto opening = utf8.find (tracksOpening);
    const auto closing = utf8.rfind (tracksClosing);
    if (opening == std::string_view::npos || closing == std::string_view::npos)
        return std::nullopt;

    const auto listBegin = opening + tracksOpening.size() - 1;
    const auto insideBegin = listBegin + 1;
    if (closing < insideBegin)
        return std::nullopt;

    const auto before = utf8.substr (0, listBegin);
    const auto after = utf8.substr (closing + tracksClosing.size());
    if (before.find (placeholderText) != std::string_view::npos ||
        after.find (placeholderText) != std::string_view::npos)
        return std::nullopt;

    const auto threads = std::clamp ((size_t)std::thread::hardware_concurrency(), (size_t)1, mostThreads);
    auto pieces = cutIntoPieces (utf8.substr (insideBegin, closing - insideBegin), threads * piecesPerThread);
    {
        const platform::ScopedLargeHeapSteps largeSteps;
        readPieces (pieces, std::min (threads, pieces.size()), parsers);
    }

    if (std::any_of (pieces.begin(), pieces.end(), [] (const Piece& piece) { return piece.failed; }))
        return std::nullopt;

    std::string rest;
    rest.reserve (before.size() + placeholderText.size() + after.size() + simdjson::SIMDJSON_PADDING);
    rest.append (before).append (placeholderText).append (after);

    simdjson::dom::parser restParser;
    const auto parsed = restParser.parse (rest.data(), rest.size(), false);
    if (parsed.error())
        return std::nullopt;

    const TapeValue restValue (parsed.value_unsafe());
    if (!restValue.isObject() || !holdsThePlaceholder (restValue))
        return std::nullopt;

    std::vector<Track> tracks;
    size_t count = 0;
    for (const auto& piece : pieces)
        count += piece.tracks.size();
    tracks.reserve (count);
    for (auto& piece : pieces)
        std::move (piece.tracks.begin(), piece.tracks.end(), std::back_inserter (tracks));

    try
    {
        return json_rules::documentFrom (restValue, &tracks);
    }
    catch (...)
    {
        return std::nullopt;
    }
}
} // namespace tarnwick
