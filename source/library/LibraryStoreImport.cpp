#include "library/LibraryStore.h"

#include "library/MediaImport.h"

#include <filesystem>
#include <system_error>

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

/** What sits at the path, a dangling link included. */
bool somethingIsAt (const juce::File& file)
{
    return file.exists() || file.isSymbolicLink();
}

/** Copies source onto dest, replacing what is there; a failed copy leaves no
    partial file behind. */
bool copyOnto (const juce::File& source, const juce::File& dest)
{
    if (somethingIsAt (dest) && !dest.deleteFile())
        return false;

    std::error_code error;
    const std::filesystem::path from (source.getFullPathName().toStdString());
    const std::filesystem::path to (dest.getFullPathName().toStdString());

    if (std::filesystem::copy_file (from, to, std::filesystem::copy_options::none, error))
        return true;

    if (error != std::errc::file_exists)
        std::filesystem::remove (to, error);

    return false;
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

        if (isSupportedAudioFile (files[i]))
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

juce::File LibraryStore::uniqueMediaFile (const juce::String& fileName) const
{
    const auto dot = fileName.lastIndexOfChar ('.');
    const auto stem = dot >= 0 ? fileName.substring (0, dot) : fileName;
    const auto extension = dot >= 0 ? fileName.substring (dot) : juce::String();

    auto candidate = childFileNamed (mediaFolder(), fileName);

    for (int number = 2; candidate != juce::File() && somethingIsAt (candidate); ++number)
        candidate = childFileNamed (mediaFolder(), stem + "-" + juce::String (number) + extension);

    return candidate;
}

std::vector<Track> LibraryStore::addFiles (const std::vector<AddedFile>& rows)
{
    std::vector<Track> added;
    std::vector<juce::String> notCopied;

    // The copy in "Media" gets a valid UTF-8 name, so the library file can
    // always be written; the user's own file keeps its name.
    const auto copyIntoMedia = [this] (const juce::File& source) -> juce::File
    {
        const auto dest = uniqueMediaFile (withValidUtf8 (source.getFileName()));

        if (dest == juce::File())
            return {};

        if (dest == source)
            return dest;

        if (!source.existsAsFile() || !copyOnto (source, dest))
            return {};

        return dest;
    };

    for (const auto& row : rows)
    {
        const auto source = fileAtPath (row.path);
        const auto dest = copyIntoMedia (source);

        if (dest == juce::File())
        {
            notCopied.push_back (source.getFileName());
            continue;
        }

        Track track (juce::Uuid(), dest.getFileName(),
                     row.title.isNotEmpty() ? row.title : source.getFileNameWithoutExtension(), row.soloist,
                     capitaliseWords (row.instrument), std::nullopt, row.duration);

        if (row.videoPath.isNotEmpty())
        {
            const auto video = fileAtPath (row.videoPath);

            if (video.existsAsFile())
                if (const auto videoDest = copyIntoMedia (video); videoDest != juce::File())
                    track.videoFileName = videoDest.getFileName();
        }

        added.push_back (std::move (track));
    }

    libraryDocument.tracks.insert (libraryDocument.tracks.end(), added.begin(), added.end());

    if (!notCopied.empty())
        callListeners ([&notCopied] (Listener& listener) { listener.filesNotCopied (notCopied); });

    saveNowAndNotify();
    return added;
}

} // namespace tarnwick
