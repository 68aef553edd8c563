#include "library/MediaImport.h"

#include "library/AudioFileInfo.h"
#include "platform/AudioDecoder.h"
#include "platform/PrivateFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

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

juce::String decodeToWav (const juce::String& sourcePath, const juce::File& destinationFolder,
                          juce::String& outputPath, const ProgressCallback& progress, bool* readToTheEnd)
{
    if (readToTheEnd != nullptr)
        *readToTheEnd = true;

    const auto name = sourcePath.fromLastOccurrenceOf ("/", false, false);
    const juce::String readMessage = "Couldn't read the audio in " + name + ".";
    const juce::String writeMessage = "Couldn't write the imported audio.";

    if (!keepGoing (progress, 0.0))
        return "Cancelled.";

    platform::AudioDecoder decoder (sourcePath);

    if (decoder.getStatus() == platform::AudioDecoder::Status::noSound)
        return name + " has no sound to import.";

    if (decoder.getStatus() != platform::AudioDecoder::Status::ready)
        return readMessage;

    destinationFolder.createDirectory();
    const auto stem = juce::File::createFileWithoutCheckingPath (sourcePath).getFileNameWithoutExtension();
    const auto output = platform::reserveNonexistentChildFile (destinationFolder, stem, ".wav");

    if (output == juce::File())
        return writeMessage;

    // Every way out below but success goes through here, so no partial WAV stays.
    const auto fail = [&output] (const juce::String& message)
    {
        output.deleteFile();
        return message;
    };

    // Written straight through, so that every failed write (a full disk) is
    // reported by the writer; a buffered stream loses the failure of its
    // last flush and a short file would pass for a complete one.
    auto stream = std::make_unique<juce::FileOutputStream> (output, 0);

    if (stream->failedToOpen())
        return fail (writeMessage);

    juce::WavAudioFormat wav;
    // Float, so that what a lossy codec makes over full scale stays.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), decoder.getSampleRate(), (unsigned int)decoder.getNumChannels(), 32, {}, 0));

    if (writer == nullptr)
        return fail (writeMessage);

    stream.release(); // the writer owns it now

    const auto expectedFrames = decoder.getExpectedDuration() * decoder.getSampleRate();
    juce::int64 framesWritten = 0;

    for (;;)
    {
        const auto frames = decoder.readNext();

        if (frames == 0)
            break;

        if (frames < 0)
        {
            writer.reset();
            return fail (readMessage);
        }

        if (!writer->writeFromFloatArrays (decoder.getChannelData(), decoder.getNumChannels(), frames))
        {
            writer.reset();
            return fail (writeMessage);
        }

        framesWritten += frames;

        if (!keepGoing (progress, expectedFrames > 0.0
                                      ? juce::jmin (1.0, (double)framesWritten / expectedFrames)
                                      : 0.0))
        {
            writer.reset();
            return fail ("Cancelled.");
        }
    }

    writer.reset(); // completes the header

    if (framesWritten == 0)
        return fail (name + " has no sound to import.");

    if (readToTheEnd != nullptr)
        *readToTheEnd = !decoder.wasCutShort();

    outputPath = output.getFullPathName();
    return {};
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
