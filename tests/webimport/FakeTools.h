#pragma once

#include "support/MediaFixtures.h"
#include "support/TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace tarnwick::test
{
/** Writes an executable shell script (mode 0700). */
inline juce::File writeScript (const juce::File& file, const juce::String& body)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
    std::filesystem::permissions (file.getFullPathName().toStdString(), std::filesystem::perms::owner_all);
    return file;
}

/** A stand-in for yt-dlp that answers "--version" with the given version. */
inline juce::File writeFakeYtDlp (const juce::File& file, const juce::String& version = "2024.01.01")
{
    return writeScript (file, "if [ \"$1\" = --version ]; then echo " + version + "; exit 0; fi\nexit 3");
}

/** Alive, not merely a zombie waiting for whoever adopted it to reap it. */
inline bool processIsAlive (int pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    return stat.isNotEmpty() &&
           !stat.fromLastOccurrenceOf (")", false, false).trimStart().startsWithChar ('Z');
}

/** Sets an environment variable for the life of the object, then restores it. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variableName, const juce::String& value) : name (variableName)
    {
        if (const char* old = std::getenv (name); old != nullptr)
            previous = old;
        ::setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedEnvironment()
    {
        if (previous)
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};

/** A short H.264 and AAC video and an AAC audio file, made once per process. */
struct TestMedia
{
    juce::File video, audio;

    static const TestMedia& get()
    {
        // Not below TMPDIR: tests point that at folders of their own, which go with them.
        static const struct Folder
        {
            juce::File file =
                juce::File ("/tmp").getChildFile ("tarnwick-test-media-" + juce::Uuid().toString());
            Folder() { file.createDirectory(); }
            ~Folder() { file.deleteRecursively(); }
        } folder;

        static const TestMedia media = [&]
        {
            TestMedia m{folder.file.getChildFile ("clip.mp4"), folder.file.getChildFile ("song.m4a")};
            runFfmpeg ({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i",
                        "sine=frequency=440", "-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
                        "aac", "-shortest"},
                       m.video);
            runFfmpeg ({"-f", "lavfi", "-i", "sine=frequency=440", "-t", "2", "-c:a", "aac"}, m.audio);
            return m;
        }();
        return media;
    }

    static std::string bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return std::string ((const char*)block.getData(), block.getSize());
    }
};
} // namespace tarnwick::test
