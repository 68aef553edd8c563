#pragma once

#include "model/ModelFixture.h"
#include "support/MediaFixtures.h"

#include <cstdlib>

namespace tarnwick::test
{
/** A model fixture whose private temporary folder (decodes, excerpts,
    recordings) and home folder (the trash) belong to this test alone, so tests
    running side by side never see each other's files. */
class OperationsFixture : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        ASSERT_TRUE (folder.child ("tmp").createDirectory());
        ASSERT_TRUE (folder.child ("home").createDirectory());
        ::setenv ("TMPDIR", folder.child ("tmp").getFullPathName().toRawUTF8(), 1);
        ::setenv ("HOME", folder.child ("home").getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_RUNTIME_DIR");
    }

    juce::File userFile (const juce::String& relativePath) const
    {
        const auto file = folder.child ("user").getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        return file;
    }

    /** A stereo 44.1 kHz WAV of the given length. */
    juce::File userWav (const juce::String& relativePath, double seconds) const
    {
        const auto file = userFile (relativePath);
        EXPECT_TRUE (writeWav (file, 44100.0, 2, (juce::int64) (seconds * 44100.0)));
        return file;
    }

    /** An AAC file in an M4A container with title and artist tags, made by ffmpeg. */
    static bool writeTaggedM4a (const juce::File& file, double seconds, const juce::String& title,
                                const juce::String& artist)
    {
        file.getParentDirectory().createDirectory();
        return runFfmpeg (
            {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=" + juce::String (seconds),
             "-c:a", "aac", "-b:a", "96k", "-metadata", "title=" + title, "-metadata", "artist=" + artist},
            file);
    }

    /** Imports the paths and waits until the model is no longer busy. */
    void importAndWait (const std::vector<juce::String>& paths, const juce::String& title = {},
                        const juce::String& video = {})
    {
        model->importFiles (paths, title, video);
        EXPECT_TRUE (runUntil ([this] { return !model->busy; }, 30000));
    }

    /** The sheet's Save; the copies into "Media" are made on the pool. */
    void commitAndWait (const std::vector<AddedFile>& rows)
    {
        model->commitImport (rows);
        EXPECT_TRUE (runUntil ([this] { return !model->busy; }, 30000));
    }

    std::vector<juce::String> reviewTitles() const
    {
        std::vector<juce::String> titles;
        if (model->importReview)
            for (const auto& row : *model->importReview)
                titles.push_back (row.title);
        return titles;
    }

    static int countFiles (const juce::File& dir)
    {
        return dir.isDirectory() ? dir.getNumberOfChildFiles (juce::File::findFiles) : 0;
    }
};

} // namespace tarnwick::test
