#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tarnwick
{
/** Where the outside tools are: the program names, our own tool folder, the
    search places and the origin of a yt-dlp file.

    The tool folder is a per-user folder, $XDG_DATA_HOME/Tarnwick/Tools (by
    default ~/.local/share/Tarnwick/Tools), made with mode 0700; a program in it
    is found only while the folder and the file are this user's alone, so nobody
    else can plant a program that we would run.

    Free functions without state: they read the file system and the environment at
    every call, on any thread. Nothing here changes our own environment; a child's
    PATH is built for it by toolSearchPath. */
namespace toolNames
{
inline const juce::String ytDlp ("yt-dlp");
inline const juce::String deno ("deno");
inline const juce::String ffmpeg ("ffmpeg");
} // namespace toolNames

/** $XDG_DATA_HOME/Tarnwick/Tools, or ~/.local/share/Tarnwick/Tools; not created here. */
juce::File toolsFolder();

/** The folders searched after the tool folder: the absolute entries of PATH in
    their order, then extraToolFolders. */
std::vector<juce::File> toolSearchFolders();

/** Where per-user installers put programs that a desktop session's PATH often
    lacks: ~/.deno/bin (the deno installer) and ~/.local/bin (pip and pipx). */
std::vector<juce::File> extraToolFolders();

/** The full path of the tool: in the tool folder when it is there and guarded,
    else the first file of that name in toolSearchFolders; empty when none. Does
    not check that the file is a program it can run. */
juce::String findTool (const juce::String& name, const juce::File& tools);

/** Why a tool folder that exists is not used, as a sentence for the user:
    "The tools folder PATH can be changed by other users, so Tarnwick does not
    run programs from it."; empty when it is used, or is not there. */
juce::String toolsFolderRefusal (const juce::File& tools);

/** The PATH for a tool's child process: the tool folder (when nobody else can write to it) and
    the extra folders that exist, then the absolute entries of our PATH, each once,
    so that yt-dlp finds the deno and ffmpeg we know of first. */
juce::String toolSearchPath (const juce::File& tools);

/** Where a yt-dlp file came from, which decides how it is updated: "tarnwick" (our
    tool folder), "debian" (Debian's package), "pip" (a Python package, also in a
    virtual environment) or "path" (anything else). */
juce::String toolSourceName (const juce::String& path, const juce::File& tools);

/** The file is one that Debian's package of that name put there. */
bool isDebianPackagePath (const juce::String& path,
                          const juce::File& packageList = juce::File ("/var/lib/dpkg/info/yt-dlp.list"));

/** The file is the launcher of a pip-installed package: it lies in site-packages,
    in a virtual environment, or beside a site-packages that holds yt_dlp. */
bool isPipPath (const juce::String& path);

/** For a script that begins with "#!": the interpreter it names, resolved on the
    search path for the "/usr/bin/env NAME" form; empty when the file is no script
    or its interpreter is not there. */
juce::String scriptInterpreter (const juce::File& script, const juce::String& searchPath);
} // namespace tarnwick
