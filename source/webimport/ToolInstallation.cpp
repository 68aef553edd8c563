/*
 * Installs, checks and updates yt-dlp and deno in one tool folder. A download lands in a
 * ".download" file, is held against a SHA-256 sum and becomes a ".new" file, which must pass a
 * look at its first bytes and a "--version" run before it is renamed over the final name. Between
 * the steps an empty text means carry on, and any other text is the sentence that ends the whole
 * chain. The temporary names are fixed, so two installs of the same tool into one folder must not
 * overlap.
 */
#include "webimport/ToolInstallation.h"

#include "platform/Subprocess.h"
#include "platform/ToolFiles.h"
#include "webimport/LinkDownload.h"
#include "webimport/ToolLocations.h"
#include "webimport/ToolRunner.h"
#include "webimport/WebSettings.h"

#include <juce_cryptography/juce_cryptography.h>

namespace tarnwick
{
namespace
{
constexpr int updateTimeLimitMs = 180000;
constexpr int versionTimeLimitMs = 60000;
// 512 shifted left by 20 bits is 536,870,912 bytes (512 MiB), the limit for a program or archive;
// the sums text below gets 1 MiB.
constexpr juce::int64 maxToolBytes = (juce::int64)512 << 20;
constexpr juce::int64 maxSumsBytes = (juce::int64)1 << 20;

#if defined(__x86_64__)
// The machine number that an ELF header carries for this build's processor; checkToolFile compares
// it with bytes 18 and 19 of a file.
constexpr int nativeElfMachine = 62;
#elif defined(__aarch64__)
constexpr int nativeElfMachine = 183;
#else
// Two header bytes give 0 to 65535, so on other processors no ELF file can match and checkToolFile
// turns them all down.
constexpr int nativeElfMachine = -1;
#endif

// The sums and the asset both get their options here, so the https rule holds for both and only
// the size limit differs.
DownloadOptions toolDownloadOptions (juce::int64 maxBytes)
{
    DownloadOptions options;
    options.httpsOnly = true;
    options.maxBytes = maxBytes;
    return options;
}

// Both sides are compared as unsigned bytes: where char is signed, 0xcf from the file would read
// as -49 and never equal 207. A head shorter than the signature is no match.
bool beginsWith (const juce::MemoryBlock& head, std::initializer_list<int> bytes)
{
    if (head.getSize() < bytes.size())
        return false;

    size_t i = 0;
    for (auto b : bytes)
        if ((juce::uint8)head[i++] != (juce::uint8)b)
            return false;

    return true;
}

// Lines of nothing but spaces are dropped too, so "first\nlast\n  \n" gives "last"; blank text
// gives an empty answer.
juce::String lastNonBlankLine (const juce::String& text)
{
    auto lines = juce::StringArray::fromLines (text.trim());
    lines.removeEmptyStrings (true);
    return lines.isEmpty() ? juce::String() : lines[lines.size() - 1].trim();
}

// Turns a failed version run into one sentence. The order matters: exit code and output are looked
// at only once the program is known to have started and ended by itself.
juce::String versionFailureReason (const ToolRunResult& run)
{
    const auto output = run.output.trim();

    if (!run.started())
        return run.launchError;

    if (run.timedOut || run.stopped || run.signal != 0)
        return run.abnormalEndText();

    if (run.exitCode != 0 && output.isEmpty())
        return "It stopped straight away without printing anything (exit code " +
               juce::String ((juce::uint32)run.exitCode) + ").";

    // The last line is where a program usually states its error, as a Python traceback does. This
    // also serves a run with exit code 0 whose output was no version. The cut at 200 characters
    // keeps the message short.
    if (const auto last = lastNonBlankLine (output); last.isNotEmpty())
        return "It said: " + last.substring (0, 200);

    // Reached only with exit code 0 and no output, since the cases above take everything else.
    return "It stopped without saying anything (exit code " + juce::String (run.exitCode) + ").";
}

/** Downloads the release's sums (unless the build pins its sum) and then its
    asset, and checks one against the other. */
juce::String downloadVerified (const ToolRelease& release, const juce::File& download,
                               const ProgressCallback& progress)
{
    juce::String sums;

    // A pinned sum is written as a line of a sums file, hash, two spaces, name, so that sumMatches
    // reads both kinds alike and no sums are fetched.
    if (release.pinnedSum.isNotEmpty())
        sums = release.pinnedSum + "  " + release.assetName;
    else if (const auto error = downloadText (release.sumsUrl, sums, toolDownloadOptions (maxSumsBytes));
             error.isNotEmpty())
        return error;

    // The sums came first, so a release without them fails before the large download starts.
    if (const auto error =
            downloadToFile (release.assetUrl, download, progress, toolDownloadOptions (maxToolBytes));
        error.isNotEmpty())
    {
        download.deleteFile();
        return error;
    }

    // Nothing has unpacked or run the file up to here. A mismatch deletes it, so no later step can
    // pick it up.
    if (!sumMatches (download, sums, release.assetName))
    {
        download.deleteFile();
        return "the file that came down doesn't match the release's checksum.";
    }

    return {};
}
} // namespace

//==============================================================================
ToolRelease ytDlpRelease()
{
    const auto settings = webSettings();
    const auto base =
        settings.releaseServer + "/yt-dlp/yt-dlp/releases/download/" + settings.ytDlpRelease + "/";
    // The sum the build knows holds only for the release it names, from the server it names.
    const auto pinned = settings.releaseServer == settings.builtInReleaseServer &&
                        settings.ytDlpRelease == settings.builtInYtDlpRelease;
    // An empty last member makes downloadVerified fetch the sums file instead, which is what a
    // changed server or release needs.
    return {base + "yt-dlp_linux", base + "SHA2-256SUMS", "yt-dlp_linux",
            pinned ? settings.builtInYtDlpSha256 : juce::String()};
}

ToolRelease denoRelease()
{
    const auto settings = webSettings();
    const juce::String asset ("deno-x86_64-unknown-linux-gnu.zip");
    const auto base =
        settings.releaseServer + "/denoland/deno/releases/download/" + settings.denoRelease + "/";
    // pinnedSum keeps its empty default, so deno is checked against the sums file beside its
    // archive.
    return {base + asset, base + asset + ".sha256sum", asset};
}

// Reads lines of the form "HASH  NAME", as sha256sum writes them. The last line that names the
// asset wins; a hash without a name counts only if it is the only such hash and no line named the
// asset.
bool sumMatches (const juce::File& file, const juce::String& sums, const juce::String& assetName)
{
    juce::String expected;
    juce::StringArray unnamed;

    for (const auto& line : juce::StringArray::fromLines (sums))
    {
        auto words = juce::StringArray::fromTokens (line.trim(), " \t", "");
        words.removeEmptyStrings();

        // A SHA-256 is 256 bits, so 64 hex digits of 4 bits each. Headings, blank lines and longer
        // or shorter hashes are passed over.
        if (words.isEmpty() || words[0].length() != 64 || !words[0].containsOnly ("0123456789abcdefABCDEF"))
            continue;

        if (words.size() == 1)
            unnamed.add (words[0]);
        else if (words[1].trimCharactersAtStart ("*") == assetName)
            expected = words[0];
    }

    // A sums file of one asset may hold its hash alone.
    if (expected.isEmpty() && unnamed.size() == 1)
        expected = unnamed[0];

    // With no hash found for the asset the answer must be no; a missing entry never counts as a
    // match.
    if (expected.isEmpty() || !file.existsAsFile())
        return false;

    // Sums files may use capital hex digits, so case is ignored.
    return juce::SHA256 (file).toHexString().equalsIgnoreCase (expected);
}

// Judges a file by its first bytes without running it, so a wrong download gets a sentence that
// says what it is. It says nothing about whether the program works; that takes the version run
// afterwards.
juce::String checkToolFile (const juce::File& file, const juce::String& toolName,
                            const juce::String& searchPath)
{
    // The sentences are written for yt-dlp and the name is swapped in here, so a new sentence has
    // to spell it "yt-dlp" to suit other tools.
    const auto say = [&toolName] (juce::String text) { return text.replace ("yt-dlp", toolName); };

    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
        return say ("The yt-dlp file isn't there any more.");

    if (file.getSize() == 0)
        return say ("The yt-dlp file is empty, so the download didn't finish.");

    juce::FileInputStream stream (file);

    if (!stream.openedOk())
        return say ("Tarnwick isn't allowed to read the yt-dlp file.");

    juce::MemoryBlock head;
    // 64 bytes cover all the tests below, the furthest of which reads byte 19. A smaller file
    // gives a smaller block, hence the size checks.
    stream.readIntoMemoryBlock (head, 64);

    // Leading blanks and capitals are evened out, so a page that starts with an empty line and
    // "<!DOCTYPE" is still recognised.
    const auto text =
        juce::String::fromUTF8 ((const char*)head.getData(), (int)head.getSize()).trimStart().toLowerCase();

    if (text.startsWith ("<!doctype") || text.startsWith ("<html") || text.startsWith ("<?xml") ||
        text.startsWith ("{"))
        return say ("That file is a web page, not the yt-dlp program, so the download didn't work.");

    if (beginsWith (head, {0x7f, 'E', 'L', 'F'}))
    {
        // In an ELF header byte 4 is 2 for 64-bit and byte 5 is 1 for little-endian. The machine
        // number ends at byte 19, so 20 bytes must be there before it is read.
        const auto is64BitLittleEndian = head.getSize() >= 20 && head[4] == 2 && head[5] == 1;
        // Low byte first: 0x3e 0x00 gives 62 and 0xb7 0x00 gives 183. Without the unsigned casts
        // 0xb7 could turn negative and spoil the sum.
        const auto machine =
            head.getSize() >= 20 ? (int)(juce::uint8)head[18] | ((int)(juce::uint8)head[19] << 8) : -1;

        if (is64BitLittleEndian && machine == nativeElfMachine)
            return {};

        // Programs for 32-bit or big-endian systems and headers cut short end here as well.
        return say (
            "That's yt-dlp for another kind of processor. This computer needs the x86-64 Linux version.");
    }

    if (beginsWith (head, {'M', 'Z'}))
        return say ("That's the Windows version of yt-dlp. This computer needs the Linux version.");

    if (beginsWith (head, {0xcf, 0xfa, 0xed, 0xfe}) || beginsWith (head, {0xce, 0xfa, 0xed, 0xfe}) ||
        beginsWith (head, {0xca, 0xfe, 0xba, 0xbe}) || beginsWith (head, {0xbe, 0xba, 0xfe, 0xca}))
        return say ("That's the Mac version of yt-dlp. This computer needs the Linux version.");

    if (beginsWith (head, {'#', '!'}))
    {
        // The interpreter is looked up on the search path that the caller will also run the tool
        // with, so both find the same one.
        if (scriptInterpreter (file, searchPath).isNotEmpty())
            return {};

        return say ("That yt-dlp is a script, and this computer doesn't have the program it needs to run it. "
                    "The Linux version of yt-dlp runs by itself.");
    }

    // Only an archive that starts directly with its zip header gets here; one with a "#!" line in
    // front was handled as a script above.
    if (beginsWith (head, {'P', 'K'}))
        return say (
            "That's a packed Python version of yt-dlp, which can't run by itself. This computer needs the "
            "Linux version.");

    return say ("That file isn't a program this computer can run. It needs the Linux version of yt-dlp.");
}

juce::String checkYtDlpFile (const juce::File& file, const juce::String& searchPath)
{
    return checkToolFile (file, toolNames::ytDlp, searchPath);
}

// Runs the program, so a freshly fetched file must have passed its checksum and file check first.
// The reason is written only on failure and may be null.
juce::String ytDlpVersion (const juce::File& file, juce::String* reason, const juce::String& searchPath,
                           const ToolStopCheck& stop)
{
    const auto setReason = [reason] (const juce::String& text)
    {
        if (reason != nullptr)
            *reason = text;
    };

    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
    {
        setReason ("The yt-dlp file isn't there.");
        return {};
    }

    const auto run = runTool ({file.getFullPathName(), "--version"}, versionTimeLimitMs, searchPath, stop);
    // Only the first line counts: "1.2.3\nmore" gives "1.2.3".
    const auto candidate = run.output.trim().upToFirstOccurrenceOf ("\n", false, false).trim();

    // Digits and dots only, so a warning or another program's greeting is not taken for a version.
    if (run.succeeded() && candidate.isNotEmpty() && candidate.containsOnly ("0123456789."))
        return candidate;

    setReason (versionFailureReason (run));
    return {};
}

juce::String installYtDlpWithPackageManager (const juce::File& tools)
{
    if (const auto found = findTool (toolNames::ytDlp, tools);
        found.isNotEmpty() && juce::File (found).existsAsFile())
        return {};

    return "Install yt-dlp with your package manager (Debian/Ubuntu: sudo apt install yt-dlp), then try the "
           "link "
           "again.";
}

juce::String updateYtDlp (const juce::String& path, const juce::File& tools, const ProgressCallback& progress,
                          const ToolStopCheck& stop)
{
    if (path.isEmpty() || !juce::File (path).existsAsFile())
        return "yt-dlp isn't installed.";

    const auto origin = toolSourceName (path, tools);
    const auto searchPath = toolSearchPath (tools);

    if (origin == "tarnwick")
    {
        // Fetches the release again without comparing versions. The installed path is not asked
        // for, since the new file takes the old one's name.
        const auto error = downloadYtDlp (tools, nullptr, progress, ytDlpRelease(), stop);
        return error.isEmpty() ? "yt-dlp updated." : "Update failed: " + error;
    }

    if (origin == "debian")
        return "Update failed: this yt-dlp is Debian's package, so update it with your package manager (sudo "
               "apt "
               "update, then sudo apt install --only-upgrade yt-dlp).";

    juce::StringArray command;

    if (origin == "pip")
    {
        // The launcher may be a link, so its real file is read. Its first line names the Python
        // that owns the package; another Python's pip would upgrade a different copy. python3 from
        // the search path is the fallback.
        auto python = scriptInterpreter (juce::File (platform::realPath (path)), searchPath);
        if (python.isEmpty())
            python = platform::findProgramOnPath ("python3", searchPath);

        command = {python, "-m", "pip", "install", "-U", "yt-dlp"};
    }
    else
    {
        command = {path, "-U"};
    }

    const auto run = runTool (command, updateTimeLimitMs, searchPath, stop);

    if (!run.started())
        return "Update failed: " + run.launchError;

    if (run.timedOut || run.stopped || run.signal != 0)
        return "Update failed: " + run.abnormalEndText();

    const auto summary = lastNonBlankLine (run.output);

    // Some updaters exit with an error when there is nothing to do, so those words in the output
    // turn a non-zero code into success.
    if (run.exitCode != 0 && !run.output.containsIgnoreCase ("up to date") &&
        !run.output.containsIgnoreCase ("already"))
        return "Update failed: " + (summary.isNotEmpty() ? summary : juce::String ("no details"));

    return summary.isNotEmpty() ? summary : juce::String ("yt-dlp updated.");
}

juce::String installYtDlpFromFile (const juce::File& source, const juce::File& tools,
                                   juce::String* installedPath, const ToolStopCheck& stop)
{
    if (source.getFullPathName().isEmpty() || !source.existsAsFile())
        return "There's no file there.";

    if (!platform::makePrivateFolder (tools))
        return "Couldn't copy " + source.getFileName() + " into Tarnwick's folder.";

    const auto target = tools.getChildFile (toolNames::ytDlp);
    // Staging lies in the same folder as the target, because a rename can replace a file in one
    // step only within one file system.
    const auto staging = tools.getChildFile (toolNames::ytDlp + ".new");
    // An interrupted install may have left one behind.
    staging.deleteFile();

    // Everything after this works on the copy, so what is checked is what gets installed, even if
    // the source changes meanwhile.
    if (!source.copyFileTo (staging))
    {
        staging.deleteFile();
        return "Couldn't copy " + source.getFileName() + " into Tarnwick's folder.";
    }

    // Messages leave out our own suffix: "yt-dlp.download" is shown as "yt-dlp".
    auto displayName = source.getFileName();
    if (const auto cut = displayName.lastIndexOf (".download"); cut >= 0)
        displayName = displayName.substring (0, cut);

    const auto searchPath = toolSearchPath (tools);

    if (const auto problem = checkYtDlpFile (staging, searchPath); problem.isNotEmpty())
    {
        staging.deleteFile();
        return displayName + " can't be used. " + problem;
    }

    juce::String reason;

    // The version run needs the executable bit, so the order is fixed. If setting the bit fails,
    // nothing is run and the reason stays empty.
    if (!platform::makeExecutable (staging) || ytDlpVersion (staging, &reason, searchPath, stop).isEmpty())
    {
        staging.deleteFile();
        return displayName + " doesn't run as yt-dlp on this computer. " + reason;
    }

    if (platform::renameOver (staging, target).isNotEmpty())
    {
        staging.deleteFile();
        return "Couldn't put yt-dlp in place.";
    }

    // Our own download is done with; a file of the user's own stays where it was.
    if (source != target && source.isAChildOf (tools))
        source.deleteFile();

    // Set only after the rename, so a failed install leaves the caller's text as it was.
    if (installedPath != nullptr)
        *installedPath = target.getFullPathName();

    return {};
}

juce::String downloadYtDlp (const juce::File& tools, juce::String* installedPath,
                            const ProgressCallback& progress, const ToolRelease& release,
                            const ToolStopCheck& stop)
{
    if (!platform::makePrivateFolder (tools))
        return "Couldn't download yt-dlp: Tarnwick couldn't make its own tool folder.";

    // installYtDlpFromFile relies on this name and place: it strips the suffix from messages and
    // deletes the file after success because it lies in the tool folder.
    const auto download = tools.getChildFile (toolNames::ytDlp + ".download");

    if (const auto error = downloadVerified (release, download, progress); error.isNotEmpty())
        return "Couldn't download yt-dlp: " + error;

    return installYtDlpFromFile (download, tools, installedPath, stop);
}

juce::String downloadDeno (const juce::File& tools, juce::String* installedPath,
                           const ProgressCallback& progress, const ToolRelease& release,
                           const ToolStopCheck& stop)
{
    if (!platform::makePrivateFolder (tools))
        return "Couldn't download deno: Tarnwick couldn't make its own tool folder.";

    const auto download = tools.getChildFile (release.assetName + ".download");

    if (const auto error = downloadVerified (release, download, progress); error.isNotEmpty())
        return "Couldn't download deno: " + error;

    const auto target = tools.getChildFile (toolNames::deno);
    const auto staging = tools.getChildFile (toolNames::deno + ".new");
    staging.deleteFile();

    {
        // The inner block closes the archive and the output before the file is run; Linux refuses
        // to execute a file that is still open for writing.
        juce::ZipFile archive (download);
        const auto* entry = archive.getEntry (toolNames::deno);

        if (entry == nullptr)
        {
            download.deleteFile();
            return "The deno download wasn't the zip it should be.";
        }

        std::unique_ptr<juce::InputStream> input (archive.createStreamForEntry (*entry));
        juce::FileOutputStream output (staging, 16384);
        juce::int64 written = 0;

        if (input != nullptr && output.openedOk())
        {
            written = output.writeFromInputStream (*input, -1);
            // Buffered bytes reach the disk here, so a full disk shows up in the status tested
            // below.
            output.flush();
        }

        // Zero written also covers an entry that could not be opened and a staging file that could
        // not be created.
        if (written <= 0 || output.getStatus().failed())
        {
            staging.deleteFile();
            download.deleteFile();
            return "Couldn't unpack deno into Tarnwick's folder.";
        }
    }

    download.deleteFile();

    const auto searchPath = toolSearchPath (tools);

    if (const auto problem = checkToolFile (staging, toolNames::deno, searchPath); problem.isNotEmpty())
    {
        staging.deleteFile();
        return "deno can't be used. " + problem;
    }

    // If the executable bit can't be set, the default result has no output and so fails the "deno
    // " test below.
    const auto run = platform::makeExecutable (staging) ? runTool ({staging.getFullPathName(), "--version"},
                                                                   versionTimeLimitMs, searchPath, stop)
                                                        : ToolRunResult{};

    // The first word of the answer must be deno, followed by a space, so another program that
    // merely exits with 0 is not accepted.
    if (!run.succeeded() || !run.output.trimStart().startsWith ("deno "))
    {
        staging.deleteFile();

        if (!run.started())
            return "deno doesn't run on this computer. " + run.launchError.replace ("yt-dlp", "deno");

        if (run.timedOut || run.stopped || run.signal != 0)
            return "deno doesn't run on this computer. " + run.abnormalEndText();

        return "deno doesn't run on this computer. It stopped with exit code " +
               juce::String ((juce::uint32)run.exitCode) + ".";
    }

    // Until this rename an earlier deno stays in place and usable; every failure above touches
    // only the temporary files.
    if (platform::renameOver (staging, target).isNotEmpty())
    {
        staging.deleteFile();
        return "Couldn't put deno in place.";
    }

    if (installedPath != nullptr)
        *installedPath = target.getFullPathName();

    return {};
}
} // namespace tarnwick
