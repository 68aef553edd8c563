#pragma once

#include "support/TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <utility>

namespace tarnwick::test
{
/** A folder of fake desktop programs put first on PATH while the object lives.
    Each fake writes its arguments (NUL-separated) to NAME.args, its process id
    and its session id to NAME.ids, and exits with the status it was made with. */
class FakePrograms
{
public:
    FakePrograms() : oldPath (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"))
    {
        setenv ("PATH", (bin().getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~FakePrograms() { setenv ("PATH", oldPath.toRawUTF8(), 1); }

    FakePrograms (const FakePrograms&) = delete;
    FakePrograms& operator= (const FakePrograms&) = delete;

    juce::File bin() const { return folder.child ("bin"); }

    void makeFake (const juce::String& name, int exitStatus)
    {
        bin().createDirectory();
        const auto script = bin().getChildFile (name);
        const auto record = bin().getChildFile (name).getFullPathName();
        script.replaceWithText ("#!/bin/sh\n"
                                "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                                    record +
                                    ".part'\n"
                                    "echo $$ $(cut -d' ' -f6 /proc/$$/stat) > '" +
                                    record +
                                    ".ids'\n"
                                    "mv '" +
                                    record + ".part' '" + record + ".args'\n" + "exit " +
                                    juce::String (exitStatus) + "\n",
                                false, false, "\n");
        script.setExecutePermission (true);
    }

    /** The arguments the fake was given, once it ran; nothing after a wait of 10 s. */
    std::optional<juce::StringArray> argumentsOf (const juce::String& name) const
    {
        const auto record = bin().getChildFile (name + ".args");
        for (int i = 0; i < 1000 && !record.existsAsFile(); ++i)
            juce::Thread::sleep (10);

        if (!record.existsAsFile())
            return std::nullopt;

        juce::MemoryBlock bytes;
        record.loadFileAsData (bytes);
        juce::StringArray arguments;
        const auto* data = static_cast<const char*> (bytes.getData());
        size_t start = 0;
        for (size_t i = 0; i < bytes.getSize(); ++i)
            if (data[i] == '\0')
            {
                arguments.add (juce::String::fromUTF8 (data + start, (int)(i - start)));
                start = i + 1;
            }
        return arguments;
    }

    bool ran (const juce::String& name) const { return bin().getChildFile (name + ".ids").existsAsFile(); }

    /** The fake's process id and its session's. */
    std::pair<int, int> idsOf (const juce::String& name) const
    {
        juce::StringArray ids;
        ids.addTokens (bin().getChildFile (name + ".ids").loadFileAsString(), " \n", "");
        ids.removeEmptyStrings();
        return ids.size() == 2 ? std::pair (ids[0].getIntValue(), ids[1].getIntValue()) : std::pair (0, -1);
    }

    /** True once the process is gone, not left behind as a zombie. */
    static bool reaped (int pid)
    {
        const auto status = juce::File ("/proc/" + juce::String (pid) + "/stat");
        for (int i = 0; i < 1000 && status.exists(); ++i)
            juce::Thread::sleep (10);
        return !status.exists();
    }

    TemporaryFolder folder;

private:
    juce::String oldPath;
};
} // namespace tarnwick::test
