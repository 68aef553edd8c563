#include "library/LibraryStore.h"

#include "library/MediaImport.h"
#include "platform/RegularFiles.h"

#include <optional>
#include <set>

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
    (giveCopyItsName), so a copy that a cut-off run made but never added stays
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

/** Renames a finished temporary copy to a free name made from the source's own
    (valid UTF-8, so the library file can always be written; the user's file
    keeps its name). The new plain name, or empty, the copy then removed. */
juce::String giveCopyItsName (const LibraryStore& store, const juce::String& temporaryName,
                              const juce::File& source)
{
    const auto temporary = childFileNamed (store.mediaFolder(), temporaryName);
    if (temporary == juce::File())
        return {};

    for (int attempt = 0; attempt < 20; ++attempt)
    {
        const auto dest = store.uniqueMediaFile (withValidUtf8 (source.getFileName()));
        if (dest == juce::File())
            break;

        // A name taken by something else in the meantime makes this one try the next.
        if (platform::renameWithoutReplacing (temporary, dest).isEmpty())
            return dest.getFileName();

        if (!platform::somethingIsAt (dest))
            break;
    }

    temporary.deleteFile();
    return {};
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
    JUCE_ASSERT_MESSAGE_THREAD
    disposeOfDeletionsHeldByAnEarlierRun();

    const auto media = mediaFolder();
    if (!media.isDirectory())
        return;

    std::set<juce::String> named;
    for (const auto& track : libraryDocument.tracks)
        for (const auto& name : {track.fileName, track.videoFileName})
            if (name.isNotEmpty())
                named.insert (name);

    // A copy that reached "Media" after the last save, and that no track names,
    // is one whose import was cut off before the library took it in. Anything
    // older may be the user's own, and stays.
    const auto document = libraryRoot.getChildFile ("library.json");
    const auto lastSave = platform::isRegularFile (document) ? std::optional<juce::Time> (document.getLastModificationTime())
                                                             : std::nullopt;

    for (const auto& entry : juce::RangedDirectoryIterator (media, false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        const auto name = file.getFileName();
        if (named.count (name) > 0 || !platform::isRegularFile (file) || file.isSymbolicLink())
            continue;

        const bool temporary = name.startsWith (temporaryCopyPrefix) && name.endsWith (temporaryCopySuffix);
        if (temporary || (lastSave && file.getLastModificationTime() > *lastSave))
            file.deleteFile();
    }
}

juce::File LibraryStore::uniqueMediaFile (const juce::String& fileName) const
{
    const auto dot = fileName.lastIndexOfChar ('.');
    const auto stem = dot >= 0 ? fileName.substring (0, dot) : fileName;
    const auto extension = dot >= 0 ? fileName.substring (dot) : juce::String();

    auto candidate = childFileNamed (mediaFolder(), fileName);

    for (int number = 2; candidate != juce::File() && platform::somethingIsAt (candidate); ++number)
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

    // The copies take their names now, just before the save that names them, and
    // the renames reach the disk before that save does.
    bool renamed = false;
    for (size_t i = 0; i < copies.size() && i < rows.size(); ++i)
    {
        auto& copy = copies[i];
        if (copy.fileName.isNotEmpty())
        {
            copy.fileName = giveCopyItsName (*this, copy.fileName, fileAtPath (rows[i].path));
            renamed = renamed || copy.fileName.isNotEmpty();
        }

        if (copy.videoFileName.isEmpty())
            continue;

        if (copy.fileName.isEmpty())
        {
            childFileNamed (mediaFolder(), copy.videoFileName).deleteFile();
            copy.videoFileName = {};
        }
        else
        {
            copy.videoFileName = giveCopyItsName (*this, copy.videoFileName, fileAtPath (rows[i].videoPath));
            copy.videoNotCopied = copy.videoFileName.isEmpty();
        }
    }
    if (renamed)
        platform::syncFolder (mediaFolder());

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
    return added;
}

} // namespace tarnwick
