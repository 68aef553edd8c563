#include "library/LibraryJson.h"
#include "library/LibraryReadAhead.h"
#include "library/LibraryStore.h"
#include "support/StoreFixtures.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace tarnwick
{
using namespace tarnwick::test;

namespace
{
void writeLibrary (const juce::File& file, const juce::String& title)
{
    LibraryDocument document;
    document.tracks.emplace_back (juce::Uuid(), title + ".wav", title, "", "", std::nullopt, 1.0);
    ASSERT_TRUE (file.replaceWithText (dumpLibraryJson (document), false, false, "\n"));
}

juce::String titlesOf (const LibraryStore& store)
{
    juce::StringArray titles;
    for (const auto& track : store.document().tracks)
        titles.add (track.title);
    return titles.joinIntoString (" ");
}
} // namespace

TEST (LibraryReadAhead, theStoreOnThatRootTakesTheDocumentOnceAndAnyOtherRootReadsItsOwn)
{
    TemporaryFolder first, second;
    writeLibrary (first.child ("library.json"), "Early");
    writeLibrary (second.child ("library.json"), "Other");

    readLibraryAhead (first.get());

    // Made while the reading may still run: it neither waits for it nor takes it.
    LibraryStore other (storeOptionsFor (second.get(), 60.0));
    EXPECT_EQ (titlesOf (other), "Other");

    LibraryStore store (storeOptionsFor (first.get(), 60.0));
    EXPECT_EQ (titlesOf (store), "Early");
    EXPECT_TRUE (store.loadNotice().isEmpty());
    EXPECT_FALSE (store.hasUnsavedChanges());

    // Taken once: a store made later reads the file as it is then.
    writeLibrary (first.child ("library.json"), "Later");
    LibraryStore later (storeOptionsFor (first.get(), 60.0));
    EXPECT_EQ (titlesOf (later), "Later");
}

TEST (LibraryReadAhead, aFileTheReadingCannotUseIsLeftToTheStoresOwnRecovery)
{
    // Missing, not JSON, and JSON that is no library: the store judges each
    // itself, with the notice and the backup that go with it.
    for (const auto* text : {"", "{ not json", R"({"tracks": [{"fileName": "a.wav"}]})"})
    {
        SCOPED_TRACE (text);
        TemporaryFolder root;
        writeLibrary (root.child ("library.json.bak"), "Backup");
        if (*text != 0)
        {
            ASSERT_TRUE (root.child ("library.json").replaceWithText (text, false, false, "\n"));
        }

        readLibraryAhead (root.get());
        LibraryStore store (storeOptionsFor (root.get(), 60.0));

        EXPECT_EQ (titlesOf (store), "Backup");
        EXPECT_FALSE (store.loadNotice().isEmpty());
        EXPECT_TRUE (store.hasUnsavedChanges()) << "the recovered library is saved over what could not be read";
    }
}
} // namespace tarnwick
