#pragma once

#include "library/LibraryDocument.h"

#include <simdjson.h>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tarnwick
{
/** The parsers of one reading in runs, one per thread, kept by a caller that
    frees their memory later than the reading ends. */
using LibraryRunParsers = std::vector<std::unique_ptr<simdjson::dom::parser>>;

/** Reads a large library's text with its track list cut into runs that are
    parsed and read on several threads at once; the rest of the document is
    parsed on its own, with a placeholder where the tracks were.

    The cuts are found where the writer lays the list out ("tracks" a key of the
    outer object, each track at four spaces), and every piece is parsed as JSON
    of its own: a text laid out otherwise, or one with anything the fast parser
    does not take or a rule refuses, gives nothing, and the caller reads it
    whole, which decides its document or its error as before. What this gives is
    always what the whole reading would have given.

    utf8 has no byte-order mark. Used by LibraryJson.cpp for texts of
    `leastBytesReadInRuns` or more; any thread. */
std::optional<LibraryDocument> readLibraryTextInRuns (std::string_view utf8, LibraryRunParsers& parsers);

/** Below this a library is read whole: the threads would cost more than they save. */
constexpr size_t leastBytesReadInRuns = (size_t)4 << 20;
} // namespace tarnwick
