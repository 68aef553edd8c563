#include "model/PlayerModel.h"

#include "library/MediaImport.h"
#include "model/ImportNotices.h"
#include "model/RecordingName.h"
#include "platform/PrivateFiles.h"
#include "platform/RegularFiles.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <limits>
#include <map>
#include <set>

namespace tarnwick
{
namespace
{
const juce::String chooserTitle ("Add audio to the Tarnwick library (files are copied in)");
const juce::String chooserPatterns ("*.mp3;*.m4a;*.aac;*.wav;*.aif;*.aiff;*.flac;*.caf;*.mp4;*.mov;*.m4v");
const juce::String copyingStatus ("Copying into the library");

juce::String lowerCaseExtension (const juce::String& path)
{
    const auto dot = path.lastIndexOfChar ('.');
    if (dot < 0 || dot < path.lastIndexOfChar ('/'))
        return {};
    return path.substring (dot + 1).toLowerCase();
}

juce::String fileNameOf (const juce::String& path)
{
    return path.fromLastOccurrenceOf ("/", false, false);
}
} // namespace

//==============================================================================
juce::File PlayerModel::excerptsFolder()
{
    const auto privateFolder = platform::privateTemporaryFolder();
    if (privateFolder == juce::File())
        return {};
    return privateFolder.getChildFile ("Tarnwick Excerpts");
}

bool PlayerModel::isDirectlyReadable (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (!isSupportedAudioFile (path))
        return false;

    // The framework reads these itself; compressed AAC and CAF go through the decoder.
    const auto extension = lowerCaseExtension (path);
    return extension != "m4a" && extension != "aac" && extension != "caf";
}

namespace
{
/** A quick look at the text first: most paths (the user's own files) lie
    nowhere near the folder, and a Cancel may ask about thousands of them. */
bool mayLieIn (const juce::String& path, const juce::File& folder)
{
    return folder != juce::File() && path.startsWith (folder.getFullPathName() + "/");
}

bool isTemporaryImportFileIn (const juce::File& file, const juce::File& excerpts,
                              const juce::File& recordings)
{
    const auto& path = file.getFullPathName();
    if (!mayLieIn (path, excerpts) && !mayLieIn (path, recordings))
        return false;

    if (excerpts != juce::File() && file.isAChildOf (excerpts))
        return true;

    return recordings != juce::File() && file.getParentDirectory() == recordings &&
           isDatedRecordingName (file.getFileName());
}
} // namespace

bool PlayerModel::isTemporaryImportFile (const juce::File& file)
{
    return isTemporaryImportFileIn (file, excerptsFolder(), recordingsFolder());
}

bool PlayerModel::decodeForImport (const juce::File& file, juce::String& wavPath,
                                   const ProgressCallback& progress, bool* readToTheEnd)
{
    const auto excerpts = excerptsFolder();
    if (excerpts == juce::File())
        return false;

    // A download is decoded beside itself, so its folder goes with it later.
    const bool downloaded = file.isAChildOf (excerpts);
    const auto folder = downloaded ? file.getParentDirectory() : excerpts;

    if (decodeToWav (file.getFullPathName(), folder, wavPath, progress, readToTheEnd).isNotEmpty())
        return false;

    if (downloaded)
        file.deleteFile();
    return true;
}

void PlayerModel::removeExcerptFiles (const std::vector<AddedFile>& rows,
                                      const std::function<bool()>& keepGoing)
{
    // Found once: each look checks the folders on the disk, and a Cancel may drop thousands of rows.
    const auto excerpts = excerptsFolder();
    const auto recordings = recordingsFolder();

    for (const auto& row : rows)
    {
        if (keepGoing && !keepGoing())
            return;

        for (const auto& path : {row.path, row.videoPath})
        {
            if (path.isEmpty() || !juce::File::isAbsolutePath (path))
                continue;

            const juce::File file (path);
            if (!isTemporaryImportFileIn (file, excerpts, recordings))
                continue;

            file.deleteFile();

            const auto folder = file.getParentDirectory();
            if (excerpts != juce::File() && folder != excerpts && folder.isAChildOf (excerpts) &&
                folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
                folder.deleteFile();
        }
    }
}

//==============================================================================
namespace
{
/** Files the job decodes before it can probe them: the sound of a video, and compressed audio. */
bool needsDecoding (const juce::String& path)
{
    return isVideoFile (path) ||
           (isSupportedAudioFile (path) && !PlayerModel::isDirectlyReadable (juce::File (path)));
}

/** Probed a few at a time, so that progress moves and a cancel is seen within a file. */
constexpr size_t probeBatch = 32;
} // namespace

AddFilesResult PlayerModel::runImportJob (const ImportJob& job, const LibraryStore& store,
                                          const ImportProgress& importProgress,
                                          const std::function<bool()>& keepTidying)
{
    ImportReading reading;
    reading.status = juce::String::fromUTF8 ("Looking for audio files\xe2\x80\xa6");
    const auto tell = [&importProgress, &reading] { return !importProgress || importProgress (reading); };
    const ProgressCallback progress = [&tell] (double) { return tell(); };

    const auto files = collectFiles (job.paths, progress);
    const auto excerpts = excerptsFolder();

    std::vector<juce::String> readable;
    std::vector<juce::String> skipped;
    std::map<juce::String, juce::String> videoOf;
    // Read before any temporary file is deleted: a decoded WAV has no tags of its own,
    // and a downloaded source is removed once it is decoded.
    std::map<juce::String, AudioFileInfo> tagsOf;
    std::vector<juce::String> readInPart;

    // Cancelled: what the job made so far goes with it (downloads it was to take in too).
    const auto abandon = [&files, &readable, &keepTidying]
    {
        std::vector<juce::String> temporaries (files.begin(), files.end());
        temporaries.insert (temporaries.end(), readable.begin(), readable.end());
        removeUnofferedTemporaries (temporaries, {}, keepTidying);
        return AddFilesResult{};
    };

    if (!tell())
        return abandon();

    // Decoding is the slow part where there is any, probing the rest; each file counts once in each.
    const auto decodes = (int)std::count_if (files.begin(), files.end(), needsDecoding);
    const auto workUnits = (double)juce::jmax (1, decodes + (int)files.size());
    reading.filesFound = (int)files.size();
    int decoded = 0;

    const ProgressCallback decodeProgress = [&] (double fraction)
    {
        reading.status =
            "Decoding " + juce::String (decoded + 1) + " of " + juce::String (decodes) + " files";
        reading.filesDone = decoded;
        reading.fraction = ((double)decoded + juce::jlimit (0.0, 1.0, fraction)) / workUnits;
        return tell();
    };

    const auto decodeCompressed = [&] (const juce::File& source) -> std::optional<juce::String>
    {
        // The sound of a video gets no tags; a compressed audio file lends its own.
        AudioFileInfo tags;
        const bool hasTags = isSupportedAudioFile (source.getFullPathName());
        if (hasTags)
            readTags (source, tags);

        juce::String wav;
        bool readToTheEnd = true;
        const auto done = decodeForImport (source, wav, decodeProgress, &readToTheEnd);
        ++decoded;
        if (!done)
            return std::nullopt;

        if (!readToTheEnd)
            readInPart.push_back (source.getFileName());

        if (hasTags)
            tagsOf[wav] = tags;
        return wav;
    };

    const juce::File videoFile (juce::File::isAbsolutePath (job.videoPath) ? job.videoPath : juce::String());

    if (job.videoPath.isNotEmpty() && platform::isRegularFile (videoFile) && files.size() == 1 &&
        platform::isRegularFile (juce::File (files.front())))
    {
        const juce::File source (files.front());
        auto out = source.getFullPathName();

        if (!isDirectlyReadable (source))
            out = decodeCompressed (source).value_or (juce::String());

        if (out.isEmpty())
            skipped.push_back (source.getFileName());
        else
        {
            readable.push_back (out);
            videoOf[out] = job.videoPath;
        }
    }
    else
    {
        for (const auto& path : files)
        {
            if (!tell())
                return abandon();

            const juce::File source (path);

            // A FIFO or a device would block the decoder, or never end.
            if (!platform::isRegularFile (source))
            {
                skipped.push_back (fileNameOf (path));
                continue;
            }

            if (!isSupportedAudioFile (path) || isDirectlyReadable (source))
            {
                if (!isVideoFile (path))
                {
                    readable.push_back (path);
                    continue;
                }

                juce::String wav;
                bool readToTheEnd = true;
                const auto error = excerpts != juce::File()
                                       ? decodeToWav (path, excerpts, wav, decodeProgress, &readToTheEnd)
                                       : juce::String ("no folder");
                ++decoded;

                if (error.isEmpty())
                {
                    readable.push_back (wav);
                    videoOf[wav] = path;

                    if (!readToTheEnd)
                        readInPart.push_back (fileNameOf (path));
                }
                else
                {
                    skipped.push_back (fileNameOf (path));
                }
                continue;
            }

            if (auto wav = decodeCompressed (source))
                readable.push_back (*wav);
            else
                skipped.push_back (fileNameOf (path));
        }
    }

    if (!tell())
        return abandon();

    AddFilesResult result;
    for (size_t first = 0; first < readable.size(); first += probeBatch)
    {
        const auto end = std::min (readable.size(), first + probeBatch);
        reading.status =
            "Reading " + juce::String (first + 1) + " of " + juce::String (readable.size()) + " files";
        reading.filesDone = (int)first;
        reading.fraction = ((double)decodes + (double)first) / workUnits;

        auto batch = store.inspectFiles (
            {readable.begin() + (std::ptrdiff_t)first, readable.begin() + (std::ptrdiff_t)end}, progress);
        if (!tell())
            return abandon();

        std::move (batch.files.begin(), batch.files.end(), std::back_inserter (result.files));
        std::move (batch.skipped.begin(), batch.skipped.end(), std::back_inserter (result.skipped));
    }

    for (auto& row : result.files)
    {
        if (const auto video = videoOf.find (row.path); video != videoOf.end())
            row.videoPath = video->second;

        if (const auto tags = tagsOf.find (row.path); tags != tagsOf.end())
        {
            if (tags->second.title)
                row.title = *tags->second.title;
            if (tags->second.artist)
                row.soloist = *tags->second.artist;
        }
    }

    result.skipped.insert (result.skipped.end(), skipped.begin(), skipped.end());
    result.readInPart = std::move (readInPart);

    // Temporary files that no row offers (a download the import skipped, a
    // decoded copy that could not be read) go now, with their emptied folders.
    std::vector<juce::String> temporaries (files.begin(), files.end());
    temporaries.insert (temporaries.end(), readable.begin(), readable.end());
    removeUnofferedTemporaries (temporaries, result.files);
    return result;
}

void PlayerModel::removeUnofferedTemporaries (const std::vector<juce::String>& paths,
                                              const std::vector<AddedFile>& offered,
                                              const std::function<bool()>& keepGoing)
{
    const auto excerpts = excerptsFolder();
    if (excerpts == juce::File())
        return;

    std::set<juce::String> kept;
    for (const auto& row : offered)
        kept.insert ({row.path, row.videoPath});

    for (const auto& path : paths)
    {
        if (!mayLieIn (path, excerpts) || kept.count (path) > 0 || !juce::File::isAbsolutePath (path))
            continue;

        if (keepGoing && !keepGoing())
            return;

        const juce::File file (path);
        if (!file.isAChildOf (excerpts))
            continue;

        file.deleteFile();
        const auto folder = file.getParentDirectory();
        if (folder != excerpts && folder.getFileName().startsWith ("link-") &&
            folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
            folder.deleteFile();
    }
}

void PlayerModel::removeLeftoverDownloads()
{
    const auto excerpts = excerptsFolder();
    if (!excerpts.isDirectory())
        return;

    const auto pendingIn = [this] (const juce::File& folder)
    {
        if (importReview)
            for (const auto& row : *importReview)
                for (const auto& path : {row.path, row.videoPath})
                    if (juce::File::isAbsolutePath (path) && juce::File (path).isAChildOf (folder))
                        return true;
        return false;
    };

    for (const auto& entry :
         juce::RangedDirectoryIterator (excerpts, false, "link-*", juce::File::findDirectories))
        if (!entry.getFile().isSymbolicLink() && !pendingIn (entry.getFile()))
            entry.getFile().deleteRecursively();
}

//==============================================================================
void PlayerModel::importJobStarted()
{
    ++importJobsRunning;
    busy = true;
    sendChangeMessage();
}

void PlayerModel::importJobFinished()
{
    importJobsRunning = std::max (0, importJobsRunning - 1);
    busy = importJobsRunning > 0;
    sendChangeMessage();
}

void PlayerModel::importFiles (const std::vector<juce::String>& paths, const juce::String& sheetTitle,
                               const juce::String& videoPath)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (paths.empty() || refuseWhileSavingBlocked())
        return;

    importJobStarted();
    ++fileImportsRunning;
    ++importGeneration;

    // The store's probe reads no document state, and shut-down waits for every
    // job, so the store outlives the job that borrows it.
    const LibraryStore* storeForJob = store.get();
    const int cancelsAtStart = jobContext->importCancels.load();

    pool.addJob (
        [weak = weakReference(), context = jobContext, storeForJob, cancelsAtStart,
         job = ImportJob{paths, sheetTitle, videoPath}]
        {
            if (context->shuttingDown)
                return;

            const auto stopped = [&context, cancelsAtStart]
            { return context->shuttingDown.load() || context->importCancels.load() != cancelsAtStart; };

            // The sheet shows how far the job is once it has run a moment; a
            // short import goes straight to its rows.
            constexpr auto postInterval = std::chrono::milliseconds (100);
            auto lastPost = std::chrono::steady_clock::now();

            const auto notShuttingDown = [&context] { return !context->shuttingDown.load(); };
            auto result = runImportJob (
                job, *storeForJob,
                [&] (const ImportReading& reading)
                {
                    if (stopped())
                        return false;

                    if (const auto now = std::chrono::steady_clock::now(); now - lastPost >= postInterval)
                    {
                        lastPost = now;
                        juce::MessageManager::callAsync (
                            [weak, reading, cancelsAtStart]
                            {
                                if (auto* model = weak.get())
                                    model->showImportReading (reading, cancelsAtStart);
                            });
                    }
                    return true;
                },
                notShuttingDown);

            // Cancelled after the last file: the rows' temporary files go here,
            // not on the message thread.
            if (stopped())
            {
                removeUnofferedTemporaries (
                    [&result]
                    {
                        std::vector<juce::String> paths;
                        for (const auto& row : result.files)
                            paths.insert (paths.end(), {row.path, row.videoPath});
                        return paths;
                    }(),
                    {}, notShuttingDown);
                result = {};
            }

            juce::MessageManager::callAsync (
                [weak, result = std::move (result), title = job.sheetTitle, cancelsAtStart]() mutable
                {
                    if (auto* model = weak.get())
                        model->finishImport (std::move (result), title, cancelsAtStart);
                });
        });
}

void PlayerModel::showImportReading (const ImportReading& reading, int cancelsAtStart)
{
    if (fileImportsRunning == 0 || cancelsAtStart != jobContext->importCancels.load())
        return;

    importReading = reading;
    sendChangeMessage();
}

void PlayerModel::finishImport (AddFilesResult result, const juce::String& sheetTitle, int cancelsAtStart)
{
    fileImportsRunning = std::max (0, fileImportsRunning - 1);
    if (fileImportsRunning == 0)
        importReading.reset();

    importJobFinished();

    // Cancelled while its rows were on their way.
    if (cancelsAtStart != jobContext->importCancels.load())
    {
        disposeOfTemporaries (std::move (result.files));
        return;
    }

    // One notice for both, since each would replace the other.
    juce::StringArray notices;
    notices.add (skippedFilesNotice (result.skipped));
    notices.add (readInPartNotice (result.readInPart));
    notices.removeEmptyStrings();

    if (!notices.isEmpty())
        showInfoMessage (notices.joinIntoString ("; "));

    if (!result.files.empty())
        offerRows (std::move (result.files), sheetTitle);

    sendChangeMessage();
}

void PlayerModel::offerRows (std::vector<AddedFile> rows, const juce::String& sheetTitle)
{
    if (playing)
        pause();

    if (importReview && !importReview->empty())
    {
        // Rows of different kinds share the sheet's plain title.
        if (importSheetTitle != sheetTitle)
            importSheetTitle = {};

        importReview->insert (importReview->end(), std::make_move_iterator (rows.begin()),
                              std::make_move_iterator (rows.end()));
    }
    else
    {
        importSheetTitle = sheetTitle;
        importReview = std::move (rows);
    }

    sendChangeMessage();
}

namespace
{
/** The folder of the last files chosen, for the next time the chooser opens. */
juce::File lastImportChooserFolder;

/** The user's Music folder (else home) the first time, then where the last choice was. */
juce::File importChooserStartFolder()
{
    if (lastImportChooserFolder.isDirectory())
        return lastImportChooserFolder;

    // The framework reads the XDG user folders as xdg-user-dir does.
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    return music.isDirectory() ? music : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}
} // namespace

void PlayerModel::chooseFilesToImport()
{
    importChooser =
        std::make_unique<juce::FileChooser> (chooserTitle, importChooserStartFolder(), chooserPatterns, true);

    importChooser->launchAsync (juce::FileBrowserComponent::openMode |
                                    juce::FileBrowserComponent::canSelectFiles |
                                    juce::FileBrowserComponent::canSelectDirectories |
                                    juce::FileBrowserComponent::canSelectMultipleItems,
                                [weak = weakReference()] (const juce::FileChooser& chooser)
                                {
                                    if (auto* model = weak.get())
                                        model->handleChosenFiles (chooser);
                                });
}

void PlayerModel::handleChosenFiles (const juce::FileChooser& chooser)
{
    std::vector<juce::String> paths;
    for (const auto& file : chooser.getResults())
        paths.push_back (file.getFullPathName());

    if (!chooser.getResults().isEmpty())
        lastImportChooserFolder = chooser.getResults().getFirst().getParentDirectory();

    importFiles (paths, {}, {});
}

void PlayerModel::filesNotCopied (const std::vector<juce::String>& fileNames)
{
    filesNotCopiedInCommit.insert (filesNotCopiedInCommit.end(), fileNames.begin(), fileNames.end());
    showInfoMessage (filesNotCopiedNotice (fileNames));
}

void PlayerModel::commitImport (const std::vector<AddedFile>& editedRows)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A copy first: the caller may hand over the pending list itself.
    const auto rows = editedRows;
    auto pending = importReview.value_or (std::vector<AddedFile>());
    importReview.reset();

    // A row that reached the review after the sheet was built was neither saved
    // nor cancelled: it stays for the next sheet.
    std::set<juce::Uuid> committedIds;
    for (const auto& row : rows)
        committedIds.insert (row.id);

    std::vector<AddedFile> stillPending;
    for (auto& row : pending)
        if (committedIds.count (row.id) == 0)
            stillPending.push_back (std::move (row));

    if (!stillPending.empty())
        importReview = std::move (stillPending);
    else
        importSheetTitle = {};

    sendChangeMessage();

    if (rows.empty())
        return;

    // Nothing is taken into a library that cannot be saved; every file stays where it is.
    if (refuseWhileSavingBlocked())
        return;

    importJobStarted();

    // The copies (a video may take a while) are made on the pool; the library
    // takes them in on the message thread. Copies whose arrival nobody takes
    // in (the model went first) are removed again, so "Media" holds no strays.
    struct CopiesInMedia
    {
        CopiesInMedia (juce::File folder, std::vector<MediaCopy> made)
            : media (std::move (folder)), copies (std::move (made))
        {
        }
        ~CopiesInMedia()
        {
            for (const auto& copy : copies)
                for (const auto& name : {copy.fileName, copy.videoFileName})
                    if (name.isNotEmpty())
                        childFileNamed (media, name).deleteFile();
        }
        std::vector<MediaCopy> take() { return std::exchange (copies, {}); }

        juce::File media;
        std::vector<MediaCopy> copies;
    };

    auto lastPostMs = std::make_shared<double> (std::numeric_limits<double>::lowest());
    const ProgressCallback progress =
        [weak = weakReference(), context = jobContext, lastPostMs] (double fraction)
    {
        if (context->shuttingDown)
            return false;

        if (const auto now = juce::Time::getMillisecondCounterHiRes(); now - *lastPostMs > 200.0)
        {
            *lastPostMs = now;
            juce::MessageManager::callAsync (
                [weak, fraction]
                {
                    if (auto* model = weak.get(); model != nullptr && model->importJobsRunning > 0)
                        if (model->busyStatus.isEmpty() || model->busyStatus == copyingStatus)
                            model->setBusyStatus (copyingStatus, std::clamp (fraction, 0.0, 1.0));
                });
        }

        return true;
    };

    pool.addJob (
        [weak = weakReference(), context = jobContext,
         storeForJob = static_cast<const LibraryStore*> (store.get()), media = store->mediaFolder(), rows,
         progress, sweep = leftoverMediaSweep]
        {
            std::vector<MediaCopy> copies;

            if (!context->shuttingDown)
            {
                sweep->runOnce();
                copies = storeForJob->copyIntoMedia (rows, progress);
            }

            auto made = std::make_shared<CopiesInMedia> (media, std::move (copies));
            juce::MessageManager::callAsync (
                [weak, rows, made]
                {
                    if (auto* model = weak.get())
                        model->finishCommit (rows, made->take());
                });
        });
}

void PlayerModel::finishCommit (const std::vector<AddedFile>& rows, std::vector<MediaCopy> copies)
{
    JUCE_ASSERT_MESSAGE_THREAD
    importJobFinished();

    if (busyStatus == copyingStatus)
        setBusyStatus ({}, -1.0);

    filesNotCopiedInCommit.clear();
    const auto added = store->addCopiedFiles (rows, copies);
    const auto notCopied = std::exchange (filesNotCopiedInCommit, {});

    // What did not arrive in "Media" is kept, so nothing the user brought is lost.
    std::vector<AddedFile> arrived;
    std::vector<juce::String> videosNotCopied;

    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (i >= copies.size() || copies[i].fileName.isEmpty())
            continue;

        auto kept = rows[i];
        if (copies[i].videoNotCopied)
            {
            videosNotCopied.push_back (fileNameOf (rows[i].videoPath));
                kept.videoPath = {};
            }
        arrived.push_back (std::move (kept));
    }

    disposeOfTemporaries (std::move (arrived));

    // The store names only the audio it could not copy; a lost video is named too.
    if (!videosNotCopied.empty())
    {
        auto names = notCopied;
        names.insert (names.end(), videosNotCopied.begin(), videosNotCopied.end());
        showInfoMessage (filesNotCopiedNotice (names));
    }

    rescanMissingMedia();

    if (!added.empty() && !currentTrackId)
        selectTrack (added.front().id, false);

    sendChangeMessage();
}

void PlayerModel::disposeOfTemporaries (std::vector<AddedFile> rows)
{
    // A removal may wait for the disk (drives that discard freed blocks at
    // once take milliseconds each): the files of a large import go on the
    // pool, while those of a few rows are gone when the sheet's answer returns.
    constexpr size_t rowsRemovedAtOnce = 8;

    if (rows.size() <= rowsRemovedAtOnce)
    {
        removeExcerptFiles (rows);
        return;
    }

    pool.addJob ([context = jobContext, rows = std::move (rows)]
                 { removeExcerptFiles (rows, [&context] { return !context->shuttingDown.load(); }); });
}

bool PlayerModel::refuseWhileSavingBlocked()
{
    if (!store->isSavingBlocked())
        return false;

    showLastingInfoMessage (store->loadNotice());
    return true;
}

void PlayerModel::cancelImport()
{
    if (fileImportsRunning > 0)
        ++jobContext->importCancels;
    importReading.reset();

    if (importReview)
    {
        disposeOfTemporaries (std::move (*importReview));
        importReview.reset();
        importSheetTitle = {};
    }

    sendChangeMessage();
}

} // namespace tarnwick
