#include "library/LibraryStore.h"

#include "library/MediaImport.h"
#include "platform/RegularFiles.h"

#include <limits>
#include <optional>
#include <set>
#include <unordered_set>

namespace tarnwick
{
namespace
{
juce::File fileAtPath (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

/** The name without its extension, as the import sheet proposes it: a name
    whose only "." is its first character is taken whole. */
juce::String nameWithoutExtension (const juce::String& fileName)
{
    const auto dot = fileName.lastIndexOfChar ('.');
    return dot > 0 ? fileName.substring (0, dot) : fileName;
}

/** Copies the file into "Media" under a temporary name, and flushes it to the
    disk. It takes a name of its own only when the library takes it in
    (addCopiedFiles), so a copy that a cut-off run made but never added stays
    recognisable as a temporary one however many saves came in between. The
    plain temporary name, or empty. */
juce::String copyIntoFolder (const LibraryStore& store, const juce::File& source,
                             const std::function<bool (double)>& progress, bool& cancelled)
{
    if (!platform::isRegularFile (source))
        return {};

    const auto temporary = childFileNamed (
        store.mediaFolder(), LibraryStore::temporaryCopyPrefix +
                                 juce::Uuid().toString() + LibraryStore::temporaryCopySuffix);
    if (temporary == juce::File())
        return {};

    const auto failure = platform::copyFileDurably (source, temporary, progress);
    if (failure == "Cancelled.")
        cancelled = true;
    if (failure.isNotEmpty())
        return {};

    return temporary.getFileName();
}

} // namespace

AddFilesResult LibraryStore::inspectFiles (const std::vector<juce::String>& paths,
                                           const ProgressCallback& progress) const
{
    // The walk through folders is the first fifth of the work, probing the rest.
    constexpr double walkShare = 0.2;
    ProgressCallback walkProgress;

    if (progress)
        walkProgress = [&progress] (double fraction) { return progress (fraction * walkShare); };

    const auto files = collectFiles (paths, walkProgress);
    AddFilesResult result;

    if (!keepGoing (progress, walkShare))
        return {};

    for (size_t i = 0; i < files.size(); ++i)
    {
        const auto file = fileAtPath (files[i]);
        const auto name = file.getFileName();
        std::optional<AudioFileInfo> info;

        if (isSupportedAudioFile (files[i]) && platform::isRegularFile (file))
            info = probe (file);

        if (info)
        {
            AddedFile row;
            row.path = files[i];
            row.title = info->title.value_or (nameWithoutExtension (name));
            row.soloist = info->artist.value_or (juce::String());
            row.duration = info->duration;
            result.files.push_back (std::move (row));
        }
        else
        {
            result.skipped.push_back (name);
        }

        if (!keepGoing (progress, walkShare + (1.0 - walkShare) * (double)(i + 1) / (double)files.size()))
            return {};
    }

    return result;
}

void LibraryStore::removeLeftoverMediaCopies()
{
    prepareLeftoverMediaRemoval().run();
}

LeftoverMediaRemoval LibraryStore::prepareLeftoverMediaRemoval()
{
    JUCE_ASSERT_MESSAGE_THREAD
    disposeOfMediaPendingAtAnEarlierRun();

    LeftoverMediaRemoval removal;
    removal.media = mediaFolder();

    // The names alone: the set is made where the removal runs.
    removal.namedFiles.reserve (libraryDocument.tracks.size());
    for (const auto& track : libraryDocument.tracks)
    {
        if (track.fileName.isNotEmpty())
            removal.namedFiles.push_back (track.fileName);
        if (track.videoFileName.isNotEmpty())
            removal.namedFiles.push_back (track.videoFileName);
    }

    // A copy that reached "Media" after the last save, and that no track names,
    // is one whose import was cut off before the library took it in. Anything
    // older may be the user's own, and stays. The time is taken now: a save of
    // this run makes the file newer.
    const auto document = libraryRoot.getChildFile ("library.json");
    if (platform::isRegularFile (document))
        removal.lastSave = document.getLastModificationTime();

    removal.preparedAt = std::chrono::system_clock::now();
    return removal;
}

namespace
{
constexpr std::chrono::milliseconds newFileMargin{20};
} // namespace

void LeftoverMediaRemoval::run() const
{
    if (!media.isDirectory())
        return;

    std::unordered_set<juce::String> named (namedFiles.begin(), namedFiles.end());

    // From the folder's listing, not a look at each file: a library names thousands.
    for (const auto& name : platform::possibleRegularFilesIn (media))
    {
        if (named.count (name) > 0)
            continue;
        const auto file = media.getChildFile (name);
        if (!platform::isRegularFile (file) || file.isSymbolicLink())
            continue;

        const bool temporary = name.startsWith (LibraryStore::temporaryCopyPrefix) &&
                               name.endsWith (LibraryStore::temporaryCopySuffix);
        if (!(temporary || (lastSave && file.getLastModificationTime() > *lastSave)))
            continue;

        // The removal runs a while after the start: a file that came since is
        // not a leftover. The system stamps files from a clock that may lag
        // the precise one by a tick; a file that close to the start counts as new.
        const auto changed = platform::statusChangeTime (file);
        if (changed && *changed < preparedAt - newFileMargin)
            file.deleteFile();
    }
}

juce::File LibraryStore::uniqueMediaFile (const juce::String& fileName, const std::set<juce::String>& alsoTaken) const
{
    const auto dot = fileName.lastIndexOfChar ('.');
    const auto stem = dot >= 0 ? fileName.substring (0, dot) : fileName;
    const auto extension = dot >= 0 ? fileName.substring (dot) : juce::String();

    auto candidate = childFileNamed (mediaFolder(), fileName);

    for (int number = 2;
         candidate != juce::File() &&
         (alsoTaken.count (candidate.getFileName()) > 0 || platform::somethingIsAt (candidate));
         ++number)
        candidate = childFileNamed (mediaFolder(), stem + "-" + juce::String (number) + extension);

    return candidate;
}

std::vector<Track> LibraryStore::addFiles (const std::vector<AddedFile>& rows)
{
    auto copies = copyIntoMedia (rows);
    return addCopiedFiles (rows, copies);
}

std::vector<MediaCopy> LibraryStore::copyIntoMedia (const std::vector<AddedFile>& rows,
                                                    const ProgressCallback& progress) const
{
    // Progress runs over the rows' bytes together, audio and video alike.
    std::vector<juce::File> sources;
    double totalBytes = 0.0;

    for (const auto& row : rows)
    {
        sources.push_back (fileAtPath (row.path));
        totalBytes += (double)sources.back().getSize();

        if (row.videoPath.isNotEmpty())
            totalBytes += (double)fileAtPath (row.videoPath).getSize();
    }

    double bytesBefore = 0.0;
    bool cancelled = false;
    std::vector<MediaCopy> copies;

    const auto copyOne = [&] (const juce::File& source)
    {
        const auto size = (double)source.getSize();
        const std::function<bool (double)> fileProgress = [&] (double fraction) {
            return keepGoing (progress,
                              totalBytes > 0.0 ? (bytesBefore + fraction * size) / totalBytes : 1.0);
        };

        auto name = copyIntoFolder (*this, source, fileProgress, cancelled);
        bytesBefore += size;
        return name;
    };

    for (size_t i = 0; i < rows.size() && !cancelled; ++i)
    {
        MediaCopy copy;
        copy.fileName = copyOne (sources[i]);

        if (copy.fileName.isNotEmpty() && rows[i].videoPath.isNotEmpty())
        {
            const auto video = fileAtPath (rows[i].videoPath);

            if (video.existsAsFile())
            {
                copy.videoFileName = copyOne (video);
                copy.videoNotCopied = copy.videoFileName.isEmpty();
            }
        }

        copies.push_back (copy);
    }

    if (cancelled)
    {
        for (const auto& copy : copies)
            for (const auto& name : {copy.fileName, copy.videoFileName})
                if (name.isNotEmpty())
                    childFileNamed (mediaFolder(), name).deleteFile();

        return {};
    }

    return copies;
}

std::vector<Track> LibraryStore::addCopiedFiles (const std::vector<AddedFile>& rows,
                                                 std::vector<MediaCopy>& copies)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<Track> added;
    std::vector<juce::String> notCopied;

    // The copies take free names made from their sources' (valid UTF-8, so the
    // library file can always be written; the user's file keeps its name) just
    // before the save that names them. The names are listed as arriving first,
    // so that a run cut off before that save leaves nothing the next start
    // cannot remove, and the renames reach the disk before the save does.
    std::vector<std::pair<juce::File, juce::File>> renames; // temporary, final
    std::set<juce::String> taken;
    const auto plan = [&] (juce::String& name, const juce::String& sourcePath)
    {
        const auto temporary = childFileNamed (mediaFolder(), name);
        const auto dest = uniqueMediaFile (withValidUtf8 (fileAtPath (sourcePath).getFileName()), taken);
        if (temporary == juce::File() || dest == juce::File())
        {
            temporary.deleteFile();
            name = {};
            return;
        }
        name = dest.getFileName();
        taken.insert (name);
        renames.emplace_back (temporary, dest);
    };

    for (size_t i = 0; i < copies.size() && i < rows.size(); ++i)
    {
        auto& copy = copies[i];
        if (copy.fileName.isNotEmpty())
            plan (copy.fileName, rows[i].path);

        if (copy.videoFileName.isEmpty())
            continue;

        if (copy.fileName.isEmpty())
        {
            childFileNamed (mediaFolder(), copy.videoFileName).deleteFile();
            copy.videoFileName = {};
        }
        else
        {
            plan (copy.videoFileName, rows[i].videoPath);
            copy.videoNotCopied = copy.videoFileName.isEmpty();
        }
    }

    if (!renames.empty())
    {
        for (const auto& name : taken)
            arrivingCopies.emplace_back (name, std::numeric_limits<std::uint64_t>::max());
        writePendingMedia();

        std::set<juce::String> failed;
        for (const auto& [temporary, dest] : renames)
            if (platform::renameWithoutReplacing (temporary, dest).isNotEmpty())
            {
                temporary.deleteFile();
                failed.insert (dest.getFileName());
            }
        platform::syncFolder (mediaFolder());

        for (auto& copy : copies)
        {
            if (failed.count (copy.fileName) > 0)
            {
                if (copy.videoFileName.isNotEmpty() && failed.count (copy.videoFileName) == 0)
                    childFileNamed (mediaFolder(), copy.videoFileName).deleteFile();
                copy.fileName = copy.videoFileName = {};
            }
            else if (failed.count (copy.videoFileName) > 0)
            {
                copy.videoFileName = {};
                copy.videoNotCopied = true;
            }
        }
    }

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        const auto source = fileAtPath (row.path);
        const auto copy = i < copies.size() ? copies[i] : MediaCopy();

        if (copy.fileName.isEmpty())
        {
            notCopied.push_back (source.getFileName());
            continue;
        }

        Track track (juce::Uuid(), copy.fileName,
                     row.title.isNotEmpty() ? row.title : source.getFileNameWithoutExtension(), row.soloist,
                     capitaliseWords (row.instrument), std::nullopt, row.duration);
        track.videoFileName = copy.videoFileName;
        added.push_back (std::move (track));
    }

    libraryDocument.tracks.insert (libraryDocument.tracks.end(), added.begin(), added.end());

    if (!notCopied.empty())
        callListeners ([&notCopied] (Listener& listener) { listener.filesNotCopied (notCopied); });

    saveNowAndNotify();

    // Named from the save after this edit on.
    for (auto& copy : arrivingCopies)
        copy.second = std::min (copy.second, editSerial());
    forgetArrivalsSaved();
    return added;
}

} // namespace tarnwick
