// The helper of bench/kill-test's "work" mode, which kills it at random moments:
//   kill_worker work SOURCE     uses the library the way a musician does, over
//                               and over: imports SOURCE (a sound file), records
//                               what the computer plays, adds notes, renames
//                               them and deletes tracks. It prints "recording"
//                               while a take is being made.
//   kill_worker check           opens the library as the next start would and
//                               checks what the kill left: "library.json" and
//                               its backup read, every track's media is there,
//                               nothing in "Media" is left that no track names,
//                               and an interrupted take is offered again.
// Both work on the library that TARNWICK_LIBRARY_ROOT names, with the private
// temporary folder under TMPDIR, as the application does.

#include "library/LibraryFolders.h"
#include "library/LibraryJson.h"
#include "library/LibraryStore.h"
#include "model/PlayerModel.h"
#include "platform/RegularFiles.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <set>

using namespace tarnwick;

namespace
{
void runFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

template <typename Condition> bool runUntil (Condition condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        runFor (5);
    }
    return true;
}

std::unique_ptr<PlayerModel> openModel()
{
    PlayerModel::Options options;
    options.saveDelaySeconds = 0.2;
    return std::make_unique<PlayerModel> (nullptr, options);
}

/** Saves the rows the import sheet offers, as the sheet's Add does, once the
    work that leads to the sheet is over. */
void addWhatIsOffered (PlayerModel& model)
{
    runFor (50);
    runUntil ([&model] { return !model.busy; }, 20000);
    if (model.importReview)
        model.commitImport (*model.importReview);
    runUntil ([&model] { return !model.busy; }, 20000);
}

void addNoteToSomeTrack (PlayerModel& model, juce::Random& random)
{
    const auto& tracks = model.store->document().tracks;
    if (tracks.empty())
        return;

    model.selectTrack (tracks[(size_t)random.nextInt ((int)tracks.size())].id, false);
    model.loopA = 0.2;
    model.loopB = 0.2 + 0.1 + random.nextDouble() * 0.5;
    model.applyLoop();
    model.requestAddNote();
    model.commitNotePrompt();

    // And a rename of the first note, through the same sheet.
    if (const auto track = model.currentTrack(); track && !track->licks.empty())
    {
        model.requestEditNote (track->licks.front());
        if (model.notePrompt)
            model.notePrompt->name = "renamed " + juce::String (random.nextInt (1000));
        model.commitNotePrompt();
    }
}

void deleteSomeTrack (PlayerModel& model, juce::Random& random)
{
    const auto& tracks = model.store->document().tracks;
    if (tracks.size() < 4)
        return;

    model.requestDeleteTracks ({tracks[(size_t)random.nextInt ((int)tracks.size())].id});
    model.commitDeleteTracks();
}

int work (const juce::String& source)
{
    auto model = openModel();
    addWhatIsOffered (*model); // a take an earlier kill left
    juce::Random random;

    for (;;)
    {
        const auto action = random.nextInt (4);

        switch (action)
        {
            case 0:
                model->importFiles ({source});
                addWhatIsOffered (*model);
                break;
            case 1:
                if (model->startRecording().isEmpty())
                {
                    std::printf ("recording\n");
                    std::fflush (stdout);
                    runFor (200 + random.nextInt (800));
                    model->stopRecordingAndSave();
                    std::printf ("recorded\n");
                    std::fflush (stdout);
                    addWhatIsOffered (*model);
                }
                break;
            case 2:
                addNoteToSomeTrack (*model, random);
                break;
            default:
                deleteSomeTrack (*model, random);
                break;
        }

        runFor (random.nextInt (100));
    }
}

bool reads (const juce::File& file)
{
    const auto read = platform::readRegularFile (file, (size_t)1 << 30);
    return read.outcome == platform::RegularFileRead::Outcome::read &&
           readLibraryText (read.bytes, LibraryJsonParser::reference).document.has_value();
}

/** Takes a kill left in the recordings folder with sound in them: more than a
    header (a take killed as it began holds none, and goes). */
int interruptedTakes()
{
    int takes = 0;
    const auto folder = PlayerModel::recordingsFolder();
    if (folder.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
            if (entry.getFileSize() > 4096 && !entry.getFile().getFileName().contains (".tmp-"))
                ++takes;
    return takes;
}

int check()
{
    int faults = 0;
    const auto fault = [&faults] (const juce::String& what)
    {
        std::printf ("FAULT: %s\n", what.toRawUTF8());
        ++faults;
    };

    const auto root = libraryRootFolder();
    const auto document = root.getChildFile ("library.json");
    if (platform::somethingIsAt (document) && !reads (document))
        fault ("library.json does not read");
    if (const auto backup = root.getChildFile ("library.json.bak"); platform::somethingIsAt (backup) && !reads (backup))
        fault ("library.json.bak does not read");

    const auto takes = interruptedTakes();
    auto model = openModel();
    runFor (50);
    runUntil ([&model] { return !model->busy; }, 20000);

    if (model->store->loadNotice().isNotEmpty())
        fault ("opening the library needed a recovery: " + model->store->loadNotice());

    if (takes > 0 && (!model->importReview || model->importSheetTitle != "Name Recording"))
    {
        juce::StringArray left;
        for (const auto& entry : juce::RangedDirectoryIterator (PlayerModel::recordingsFolder(), false))
            left.add (entry.getFile().getFileName() + " " + juce::String (entry.getFileSize()));
        fault (juce::String (takes) + " interrupted take(s) not offered again (sheet \"" + model->importSheetTitle +
               "\", notice \"" + model->infoMessage.value_or ("") + "\", left: " + left.joinIntoString (", ") + ")");
    }

    if (PlayerModel::recordingsFolder().findChildFiles (juce::File::findFiles, false, "*.tmp-*").size() > 0)
        fault ("a half-written file left in the recordings folder");

    std::set<juce::String> named;
    for (const auto& track : model->store->document().tracks)
    {
        named.insert (track.fileName);
        if (track.videoFileName.isNotEmpty())
            named.insert (track.videoFileName);
        if (!model->store->mediaFolder().getChildFile (track.fileName).existsAsFile())
            fault ("a track without its media: " + track.fileName);
    }

    for (const auto& entry :
         juce::RangedDirectoryIterator (model->store->mediaFolder(), false, "*", juce::File::findFiles))
        if (named.count (entry.getFile().getFileName()) == 0)
            fault ("an orphan in Media: " + entry.getFile().getFileName());

    // The takes offered go into the library, as a musician would keep them.
    if (model->importReview)
        addWhatIsOffered (*model);

    std::printf ("checked: %d track(s), %d interrupted take(s), %s\n", (int)model->store->document().tracks.size(),
                 takes, faults == 0 ? "whole" : "FAULTY");
    model.reset();
    return faults == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    if (argc >= 3 && juce::String (argv[1]) == "work")
        return work (juce::String::fromUTF8 (argv[2]));

    if (argc >= 2 && juce::String (argv[1]) == "check")
        return check();

    std::fprintf (stderr, "usage: kill_worker work SOURCE | kill_worker check\n");
    return 2;
}
