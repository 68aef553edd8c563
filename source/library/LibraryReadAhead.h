#pragma once

#include "library/LibraryDocument.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace tarnwick
{
/** Starts reading a library root's "library.json" on a thread of its own, so
    that the program can start its framework, fonts and window meanwhile. The
    first store made on that root takes the document read (takeLibraryReadAhead),
    and reads the file itself only when this reading found nothing it could use.
    Any thread; one reading at a time. */
void readLibraryAhead (const juce::File& root);

/** The document read ahead for this root, once the reading has ended: nothing
    when none was started for it, or the file was missing or unreadable (the
    store then reads, and judges, the file itself). Taken once. */
std::optional<LibraryDocument> takeLibraryReadAhead (const juce::File& root);
} // namespace tarnwick
