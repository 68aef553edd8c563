#include "library/MediaImport.h"

#include "library/AudioFileInfo.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace tarnwick
{
namespace
{
namespace fs = std::filesystem;

juce::File absoluteFileFor (const juce::String& path)
{
    if (juce::File::isAbsolutePath (path))
        return juce::File (path);

    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

/** Walks one named folder. Folders are recognised by where they really are, so
    one reached again through a link (a cycle, or two links to one place) is
    skipped rather than walked again. */
class FolderWalk
{
public:
    explicit FolderWalk (const ProgressCallback& progressToAsk, double fractionDone)
        : progress (progressToAsk), fraction (fractionDone)
    {
    }

    /** False when cancelled. */
    bool walk (const fs::path& folder, std::vector<juce::String>& found)
    {
        std::error_code error;
        const auto realFolder = fs::canonical (folder, error);

        if (error || !visited.insert (realFolder).second)
            return true;

        // Sub-folders are walked after the listing is done: an open listing per
        // level of depth would run out of descriptors in deep trees.
        std::vector<fs::path> subFolders, linkedFolders;

        for (fs::directory_iterator entries (folder, fs::directory_options::skip_permission_denied, error),
             end;
             !error && entries != end; entries.increment (error))
        {
            if (!keepGoing (progress, fraction))
                return false;

            const auto& entry = *entries;
            std::error_code statError;

            if (entry.is_directory (statError))
                (entry.is_symlink (statError) ? linkedFolders : subFolders).push_back (entry.path());
            else if (entry.is_regular_file (statError))
            {
                const auto path = juce::String::fromUTF8 (entry.path().c_str());

                if (isSupportedAudioFile (path))
                    found.push_back (path);
            }
        }

        // Real folders go before links so that a file reachable both ways is
        // listed under its own path; sorting keeps the choice repeatable.
        std::sort (subFolders.begin(), subFolders.end());
        std::sort (linkedFolders.begin(), linkedFolders.end());
        subFolders.insert (subFolders.end(), linkedFolders.begin(), linkedFolders.end());

        for (const auto& subFolder : subFolders)
            if (!walk (subFolder, found))
                return false;

        return true;
    }

private:
    const ProgressCallback& progress;
    const double fraction;
    std::set<fs::path> visited;
};
} // namespace

std::vector<juce::String> collectFiles (const std::vector<juce::String>& paths,
                                        const ProgressCallback& progress)
{
    std::vector<juce::String> files;

    for (size_t index = 0; index < paths.size(); ++index)
    {
        const auto fraction = (double)index / (double)paths.size();

        if (!keepGoing (progress, fraction))
            return {};

        if (paths[index].isEmpty())
            continue;

        const auto file = absoluteFileFor (paths[index]);

        if (file.isDirectory())
        {
            std::vector<juce::String> found;
            FolderWalk walk (progress, fraction);

            if (!walk.walk (fs::path (file.getFullPathName().toStdString()), found))
                return {};

            std::sort (found.begin(), found.end(),
                       [] (const juce::String& a, const juce::String& b) { return a.compare (b) < 0; });
            files.insert (files.end(), found.begin(), found.end());
        }
        else if (file.existsAsFile())
        {
            files.push_back (juce::File::isAbsolutePath (paths[index]) ? paths[index]
                                                                       : file.getFullPathName());
        }
    }

    keepGoing (progress, 1.0);
    return files;
}

bool isVideoFile (const juce::String& path)
{
    static const juce::StringArray extensions{"mp4", "mov", "m4v", "wmv"};

    const auto dot = path.lastIndexOfChar ('.');

    if (dot < 0 || dot < path.lastIndexOfChar ('/'))
        return false;

    return extensions.contains (path.substring (dot + 1).toLowerCase());
}

} // namespace tarnwick
