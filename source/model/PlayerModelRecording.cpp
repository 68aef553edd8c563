#include "model/PlayerModel.h"

#include "engine/Excerpts.h"
#include "engine/WavRepair.h"
#include "model/RecordingName.h"
#include "platform/FileReplacement.h"
#include "platform/PrivateFiles.h"
#include "platform/RegularFiles.h"

namespace tarnwick
{
namespace
{
constexpr float recordingTargetPeak = 0.891f; // about −1 dBFS
constexpr float recordingMaximumGainDb = 30.0f;
const juce::String recordingSheetTitle ("Name Recording");

/** The name the recorder gives a recording while it is being made. */
bool isRecorderFileName (const juce::String& fileName)
{
    return fileName.startsWith ("TarnWick-Recording-") && fileName.endsWith (".wav");
}

/** Moves a finished recording onto a fresh dated name in the recordings folder;
    the file as it was when the move cannot be made. */
juce::File giveDatedName (const juce::File& recording, const juce::Time& time = juce::Time::getCurrentTime())
{
    const auto folder = PlayerModel::recordingsFolder();
    if (folder == juce::File() || !folder.createDirectory())
        return recording;

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto target = uniqueDatedRecordingFile (folder, time);

        // Reserving the name first means no other recording (nor another process)
        // is ever replaced by this one.
        if (!platform::createFileExclusively (target))
            continue;

        if (recording.moveFileTo (target))
            return target;

        target.deleteFile();
        return recording;
    }

    return recording;
}
} // namespace

juce::File PlayerModel::recordingsFolder()
{
    return platform::privateTemporaryFolder();
}

juce::String PlayerModel::startRecording()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (recorder.isRecording())
        return {};

    // A recording could not be added to a library that cannot be saved.
    if (refuseWhileSavingBlocked())
        return store->loadNotice();

    if (playing)
        pause();
    engine.pause();

    tonePlayer.stop();

    juce::String error;
    if (!recorder.start (error))
    {
        showInfoMessage (error);
        return error;
    }

    trackBeforeRecording = currentTrackId;
    if (options.timerIntervalMs > 0 && !isTimerRunning())
        startTimer (options.timerIntervalMs);
    storePosition();

    selectedTrackIds.clear();
    selectedNoteIds.clear();
    unloadCurrentTrack();

    sendChangeMessage();
    return {};
}

void PlayerModel::stopRecordingAndSave()
{
    if (recorder.isRecording() && !recorder.hasHeardAudio())
    {
        const auto why = recorder.getEndMessage();
        cancelRecording();
        if (why.isNotEmpty())
            showInfoMessage (why);
        return;
    }

    trackBeforeRecording.reset();
    juce::String problem;
    const auto finished = recorder.stop (problem);
    sendChangeMessage();

    if (finished == juce::File() || !finished.existsAsFile())
    {
        if (problem.isNotEmpty())
            showInfoMessage (problem);
        return;
    }

    const auto named = giveDatedName (finished);

    if (recorder.wasStoppedByFullDisk())
        showInfoMessage (problem);
    else if (problem.isNotEmpty())
        showInfoMessage (problem + " What was recorded is kept as \"" + named.getFileNameWithoutExtension() +
                         "\".");

    startRecordingSaveJob ({named.getFullPathName()});
}

void PlayerModel::cancelRecording()
{
    recorder.cancel();

    if (trackBeforeRecording && store->findTrack (*trackBeforeRecording) != nullptr)
        selectTrack (*trackBeforeRecording, false);

    trackBeforeRecording.reset();
    sendChangeMessage();
}

void PlayerModel::startRecordingSaveJob (const std::vector<juce::String>& recordings)
{
    if (recordings.empty())
        return;

    importJobStarted();

    // One job for all of them, so the sheet lists them in the order given
    // whichever takes longest to normalise.
    pool.addJob (
        [weak = weakReference(), context = jobContext, paths = recordings]
        {
            // Stopped at shut-down, a recording stays as it was, offered again next time.
            for (const auto& path : paths)
                if (!context->shuttingDown)
                    normalisePeak (juce::File (path), recordingTargetPeak, recordingMaximumGainDb,
                                   [context] { return context->shuttingDown.load(); });

            juce::MessageManager::callAsync (
                [weak, paths]
                {
                    if (auto* model = weak.get())
                    {
                        // The import takes over from here; its own job keeps busy on.
                        model->importFiles (paths, recordingSheetTitle, {});
                        model->importJobFinished();
                    }
                });
        });
}

void PlayerModel::keepRecordingAtShutdown()
{
    if (!recorder.isRecording())
        return;

    if (!recorder.hasHeardAudio())
    {
        recorder.cancel();
        return;
    }

    // Normalised when it is offered at the next start, like any saved recording.
    const auto finished = recorder.stop();
    if (finished.existsAsFile())
        giveDatedName (finished);
}

void PlayerModel::offerUnsavedRecordings()
{
    const auto folder = recordingsFolder();
    if (!folder.isDirectory())
        return;

    recoverInterruptedRecordings (folder);

    juce::Array<juce::File> found;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (isDatedRecordingName (entry.getFile().getFileName()))
            found.add (entry.getFile());

    // Oldest first, so the sheet lists them in the order they were made.
    std::sort (found.begin(), found.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getLastModificationTime() < b.getLastModificationTime(); });

    std::vector<juce::String> paths;
    for (const auto& recording : found)
        paths.push_back (recording.getFullPathName());
    startRecordingSaveJob (paths);
}

void PlayerModel::recoverInterruptedRecordings (const juce::File& folder)
{
    // Only this run's own recorder writes there, and it has not started yet: any
    // recorder file is a take an earlier run was stopped in the middle of. A
    // normalising cut off left its new file beside the recording, which is whole.
    platform::removeUnfinishedReplacements (folder);
    juce::StringArray notices;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        if (!isRecorderFileName (file.getFileName()) || !platform::isRegularFile (file))
            continue;

        // Its last write is when it stopped, which is what a recording is named after.
        const auto stoppedAt = file.getLastModificationTime();
        const auto frames = repairWavLengths (file);
        if (!frames || *frames <= 0)
        {
            file.deleteFile();
            continue;
        }

        const auto named = giveDatedName (file, stoppedAt);
        notices.add ("A recording from " + datedRecordingName (stoppedAt).fromFirstOccurrenceOf ("Recording ", false, false) +
                     " was recovered.");
    }

    if (!notices.isEmpty())
        showInfoMessage (notices.joinIntoString (" "));
}

} // namespace tarnwick
