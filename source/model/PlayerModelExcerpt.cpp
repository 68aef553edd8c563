#include "model/PlayerModel.h"

#include "engine/Excerpts.h"
#include "platform/PrivateFiles.h"

namespace tarnwick
{
bool PlayerModel::canMakeTrackFromSelection (double a, double b) const
{
    const auto track = currentTrack();
    return track.has_value() && b - a >= loopMinimum - 1.0e-9 && store->hasMediaFile (*track);
}

void PlayerModel::makeTrackFromSelection (double a, double b)
{
    if (!canMakeTrackFromSelection (a, b))
        return;

    const auto track = *currentTrack();
    const auto source = store->mediaFileFor (track);
    const auto passage = formatTime (a) + juce::String::charToString (0x2013) + formatTime (b);

    const auto folder = excerptsFolder();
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

    importJobStarted();
    ++importGeneration;

    pool.addJob (
        [weak = weakReference(), context = jobContext,
         storeForJob = static_cast<const LibraryStore*> (store.get()), source, excerpt, a, b, track, passage]
        {
            juce::String error;
            AddFilesResult result;

            if (context->shuttingDown)
                error = "Cancelled.";
            else
                error = writeExcerpt (source, a, b, excerpt);

            if (error.isEmpty())
                result = storeForJob->inspectFiles ({excerpt.getFullPathName()});

            juce::MessageManager::callAsync (
                [weak, error, result = std::move (result), track, passage, excerpt]() mutable
                {
                    if (auto* model = weak.get())
                        model->finishExcerpt (error, std::move (result), track, passage, excerpt);
                    else
                        excerpt.deleteFile();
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
        rows.resize (1);
        auto& row = rows.front();
        row.title = source.title + " (" + passage + ")";
        row.soloist = source.soloist;
        row.instrument = source.instrument;
        offerRows (std::move (rows), {});
        return;
    }

    excerpt.deleteFile();
    showInfoMessage (error.isNotEmpty() ? error : juce::String ("Couldn't make a track from the selection."));
}

} // namespace tarnwick
