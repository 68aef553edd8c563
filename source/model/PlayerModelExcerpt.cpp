/*
 * Turns a selected passage of the current track into a new audio file and offers it for import.
 * The message thread checks the selection and reserves the file, a pool job writes and inspects
 * it, and a queued message brings the result back to the model. Ownership of the file travels with
 * the job until finishExcerpt takes it, which then either offers it as a row or deletes it.
 */
#include "model/PlayerModel.h"

#include "engine/Excerpts.h"
#include "platform/PrivateFiles.h"

namespace tarnwick
{
bool PlayerModel::canMakeTrackFromSelection (double a, double b) const
{
    const auto track = currentTrack();
    // The small tolerance lets through a selection of exactly the minimum length: if that were
    // 0.2, 2.3 - 2.1 would come out just below it in floating point.
    return track.has_value() && b - a >= loopMinimum - 1.0e-9 && store->hasMediaFile (*track);
}

void PlayerModel::makeTrackFromSelection (double a, double b)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!canMakeTrackFromSelection (a, b) || refuseWhileSavingBlocked())
        return;

    const auto track = *currentTrack();
    const auto source = store->mediaFileFor (track);
    const auto passage = formatTime (a) + juce::String::charToString (0x2013) + formatTime (b);

    // The file must lie in this folder, since the import code recognises its temporary files by
    // their place and removes them after a commit or a cancel.
    const auto folder = excerptsFolder();
    // createLegalFileName drops colons, so they become dots first: 1:05 reads as 1.05 and not as
    // 105.
    const auto name =
        juce::File::createLegalFileName (track.title + " " + passage.replaceCharacter (':', '.'));

    // Reserved at once, so a second excerpt of the same passage gets its own name.
    const auto excerpt = folder != juce::File() && folder.createDirectory()
                             ? platform::reserveNonexistentChildFile (folder, name, ".wav")
                             : juce::File();

    if (excerpt == juce::File())
    {
        showInfoMessage ("Couldn't write the new track.");
        return;
    }

    // Matched by importJobFinished in finishExcerpt, so the paths that return earlier must stay
    // above this line.
    importJobStarted();
    ++importGeneration;

    // The file is the job's until the model takes it: when the job never runs, or
    // its result never arrives (the model went first, or the program quit with the
    // message still queued), it is deleted with the last holder of this.
    struct ExcerptFile
    {
        explicit ExcerptFile (juce::File made) : file (std::move (made)) {}
        ~ExcerptFile()
        {
            if (file != juce::File())
                file.deleteFile();
        }
        juce::File take() { return std::exchange (file, juce::File()); }

        juce::File file;
    };

    auto owned = std::make_shared<ExcerptFile> (excerpt);

    pool.addJob (
        [weak = weakReference(), context = jobContext,
         storeForJob = static_cast<const LibraryStore*> (store.get()), source, owned, a, b, track, passage]
        {
            juce::String error;
            AddFilesResult result;
            // A copy of the path only; the shared holder still owns the file while it is written
            // and inspected.
            const auto excerptFile = owned->file;

            // An empty error means success from here on, so a cancelled job has to set one to keep
            // the inspection from running.
            if (context->shuttingDown)
                error = "Cancelled.";
            else
                error = writeExcerpt (source, a, b, excerptFile,
                                      [context] { return context->shuttingDown.load(); });

            if (error.isEmpty())
                result = storeForJob->inspectFiles ({excerptFile.getFullPathName()});

            juce::MessageManager::callAsync (
                [weak, error, result = std::move (result), track, passage, owned]() mutable
                {
                    // The file is taken only if the model still exists. Otherwise the holder keeps
                    // it and deletes it when this message is destroyed.
                    if (auto* model = weak.get())
                        model->finishExcerpt (error, std::move (result), track, passage, owned->take());
                });
        });
}

void PlayerModel::finishExcerpt (const juce::String& error, AddFilesResult result, const Track& source,
                                 const juce::String& passage, const juce::File& excerpt)
{
    importJobFinished();

    if (error.isEmpty() && !result.files.empty())
    {
        auto rows = std::move (result.files);
        // One file was inspected and one row is wanted, so anything beyond the first is dropped.
        rows.resize (1);
        auto& row = rows.front();
        // The new file's own details give way to those of the source track, with the passage added
        // to the title.
        row.title = source.title + " (" + passage + ")";
        row.soloist = source.soloist;
        row.instrument = source.instrument;
        offerRows (std::move (rows), {});
        return;
    }

    // The holder gave up the file when it was taken, so nothing else would delete it after a
    // failure.
    excerpt.deleteFile();
    showInfoMessage (error.isNotEmpty() ? error : juce::String ("Couldn't make a track from the selection."));
}

} // namespace tarnwick
