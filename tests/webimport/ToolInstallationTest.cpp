/*
 * These tests check, install, update and download the helper programs, using small shell scripts
 * in place of the real ones and a local server in place of the release site. Most calls return an
 * empty string on success and otherwise the message for the user, so the tests compare whole
 * messages. An installation passes through a content check, a trial run and, for downloads, a
 * checksum; the tests make each of these fail in turn and look at what stays in the tools folder.
 * Some cases use programs in /bin and /usr/bin, yt-dlp among them, which must be installed.
 */
#include "webimport/ToolInstallation.h"

#include "platform/ToolFiles.h"
#include "support/TemporaryFolder.h"
#include "support/TestHttpServer.h"
#include "webimport/FakeTools.h"
#include "webimport/ToolLocations.h"
#include "webimport/WebSettings.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

namespace tarnwick
{
namespace
{
// Gives lower-case hex, the form the sums files served here use.
std::string sha256Of (const std::string& bytes)
{
    return juce::SHA256 (bytes.data(), bytes.size()).toHexString().toStdString();
}

std::string bytesOfFile (const juce::File& file)
{
    return test::TestMedia::bytesOf (file);
}

class ToolInstallation : public testing::Test
{
protected:
    juce::File tools() const { return folder.child ("data/Tarnwick/Tools"); }
    juce::File file (const juce::String& name) const { return folder.child (name); }

    // Appending adds to what is there, so an older file of that name is deleted first. The file
    // isn't made executable.
    juce::File withBytes (const juce::String& name, const std::string& bytes) const
    {
        const auto f = file (name);
        f.getParentDirectory().createDirectory();
        f.deleteFile();
        f.create();
        f.appendData (bytes.data(), bytes.size());
        return f;
    }

    /** A release on the test server: the asset and a sums file that lists it (with the given sum). */
    ToolRelease release (const juce::String& assetName, const std::string& asset,
                         std::optional<std::string> sum = std::nullopt)
    {
        // The sums file lists another file first, so the right line must be found by name. Passing
        // a sum replaces the true one, which makes a release whose file doesn't match.
        const auto base = juce::String ("/releases/");
        server.serve (base + assetName, asset, "application/octet-stream");
        server.serve (base + "SUMS",
                      "0000000000000000000000000000000000000000000000000000000000000000  other\n" +
                          sum.value_or (sha256Of (asset)) + "  " + assetName.toStdString() + "\n",
                      "text/plain");
        return {server.url (base + assetName), server.url (base + "SUMS"), assetName};
    }

    test::TemporaryFolder folder;
    // HOME points into the temporary folder, so the user's own files don't affect the results. It
    // has to be declared after the folder, whose path it uses; being destroyed before it, it also
    // restores HOME while the folder still exists.
    test::ScopedEnvironment home{"HOME", folder.child ("home").getFullPathName()};
    test::TestHttpServer server;
};

TEST_F (ToolInstallation, fileCheck)
{
    // A real program with one byte changed: offset 18 of an ELF header starts the machine type, so
    // everything else about the file stays valid.
    std::string otherElf = bytesOfFile (juce::File ("/bin/ls"));
    otherElf[18] = (char)183; // an AArch64 program

    const struct
    {
        juce::File file;
        // The start of the expected answer; empty means that the file must be accepted.
        const char* answerStart;
    } cases[] = {
        {file ("missing"), "The yt-dlp file isn't there any more."},
        {folder.get(), "The yt-dlp file isn't there any more."},
        {withBytes ("empty", ""), "The yt-dlp file is empty"},
        {withBytes ("page", "  \n<!DOCTYPE html><html>"), "That file is a web page"},
        {withBytes ("json", "{\"message\":\"Not Found\"}"), "That file is a web page"},
        {withBytes ("yt-dlp.exe", "MZ\x90\x00"), "That's the Windows version of yt-dlp."},
        {withBytes ("yt-dlp_macos", "\xcf\xfa\xed\xfe...."), "That's the Mac version of yt-dlp."},
        {withBytes ("arm", otherElf), "That's yt-dlp for another kind of processor."},
        {withBytes ("zip", "PK\x03\x04"), "That's a packed Python version"},
        {withBytes ("script", "#!/nowhere/python3\n"),
         "That yt-dlp is a script, and this computer doesn't have"},
        {withBytes ("text", "hello"), "That file isn't a program this computer can run."},
        {juce::File ("/bin/ls"), ""},
        {withBytes ("python", "#!/bin/sh\necho\n"), ""},
        {juce::File ("/usr/bin/yt-dlp"), ""},
    };

    for (const auto& c : cases)
    {
        const auto answer = checkYtDlpFile (c.file);
        // The empty case needs its own branch, because every string starts with an empty one and a
        // refusal would pass.
        EXPECT_TRUE (juce::String (c.answerStart).isEmpty() ? answer.isEmpty()
                                                            : answer.startsWith (c.answerStart))
            << c.file.getFullPathName() << ": " << answer;
    }

    // The same check serves other tools, with the given name in its message.
    EXPECT_EQ (checkToolFile (withBytes ("deno.exe", "MZ"), "deno", {}),
               "That's the Windows version of deno. This computer needs the Linux version.");
}

TEST_F (ToolInstallation, versionAnswers)
{
    juce::String reason;
    EXPECT_EQ (ytDlpVersion (test::writeFakeYtDlp (file ("good"), "2025.01.26"), &reason), "2025.01.26");

    // The script prints two lines and fails. The version is then empty, and the reason quotes only
    // the last line, where the actual error stands.
    EXPECT_EQ (ytDlpVersion (test::writeScript (file ("talks"), "echo 'Error: no module named yt_dlp'\necho "
                                                                "'ModuleNotFoundError: yt_dlp'; exit 1"),
                             &reason),
               "");
    EXPECT_EQ (reason, "It said: ModuleNotFoundError: yt_dlp");

    // With no output to quote, the reason gives the exit code instead.
    EXPECT_EQ (ytDlpVersion (test::writeScript (file ("quiet"), "exit 2"), &reason), "");
    EXPECT_EQ (reason, "It stopped straight away without printing anything (exit code 2).");

    EXPECT_EQ (ytDlpVersion (file ("nothing"), &reason), "");
    EXPECT_EQ (reason, "The yt-dlp file isn't there.");

    EXPECT_FALSE (ytDlpVersion (juce::File ("/usr/bin/yt-dlp"), &reason).isEmpty()) << reason;
}

TEST_F (ToolInstallation, updatesFollowTheOrigin)
{
    EXPECT_EQ (updateYtDlp ({}, tools()), "yt-dlp isn't installed.");
    EXPECT_TRUE (updateYtDlp ("/usr/bin/yt-dlp", tools())
                     .startsWith ("Update failed: this yt-dlp is Debian's package"));

    // Anywhere else on the path: "yt-dlp -U", whose up-to-date answer is a success even with exit code 1.
    const auto onPath =
        test::writeScript (file ("bin/yt-dlp"), "[ \"$1\" = -U ] && echo 'Updating...' && echo "
                                                "'yt-dlp is up to date (2025.01.26)'; exit 1");
    // The last line printed is the answer, so "Updating..." doesn't appear in it.
    EXPECT_EQ (updateYtDlp (onPath.getFullPathName(), tools()), "yt-dlp is up to date (2025.01.26)");

    // A failure that prints nothing still needs a message, hence "no details".
    const auto broken = test::writeScript (file ("bin2/yt-dlp"), "exit 2");
    EXPECT_EQ (updateYtDlp (broken.getFullPathName(), tools()), "Update failed: no details");

    // A pip install is upgraded with the Python its launcher names.
    const auto venv = folder.child ("venv");
    venv.createDirectory();
    venv.getChildFile ("pyvenv.cfg").replaceWithText ("home = /usr/bin\n", false, false, "\n");
    // This script takes the place of Python: it writes its arguments to a file beside itself and
    // prints a line like pip's. The test can then check the exact command without installing
    // anything.
    const auto python =
        test::writeScript (venv.getChildFile ("bin/python3"),
                           "echo \"$@\" > \"$(dirname \"$0\")/args\"; echo 'Successfully installed "
                           "yt-dlp-2025.1.26'");
    const auto launcher = venv.getChildFile ("bin/yt-dlp");
    // The first line names the interpreter inside this environment. The update must use that one,
    // as another Python would upgrade a different installation.
    launcher.replaceWithText ("#!" + python.getFullPathName() + "\nimport yt_dlp\n", false, false, "\n");

    EXPECT_EQ (updateYtDlp (launcher.getFullPathName(), tools()), "Successfully installed yt-dlp-2025.1.26");
    EXPECT_EQ (venv.getChildFile ("bin/args").loadFileAsString().trim(), "-m pip install -U yt-dlp");
}

TEST_F (ToolInstallation, aChosenFileIsCopiedAndTheUsersOwnStays)
{
    // The chosen file is called "yt-dlp_linux" but is installed as "yt-dlp", the name that
    // findTool looks for.
    const auto chosen = test::writeFakeYtDlp (file ("home/Downloads/yt-dlp_linux"));
    juce::String installed;

    EXPECT_EQ (installYtDlpFromFile (chosen, tools(), &installed), "");
    EXPECT_EQ (installed, tools().getChildFile ("yt-dlp").getFullPathName());
    // The installation copies the file and must not move it.
    EXPECT_TRUE (chosen.existsAsFile());
    EXPECT_TRUE (platform::isPrivateFolder (tools()));
    EXPECT_EQ (findTool ("yt-dlp", tools()), installed);
    EXPECT_EQ (ytDlpVersion (juce::File (installed), nullptr), "2024.01.01");

    // Installing the tool over itself keeps it.
    EXPECT_EQ (installYtDlpFromFile (juce::File (installed), tools(), nullptr), "");
    EXPECT_TRUE (juce::File (installed).existsAsFile());
}

TEST_F (ToolInstallation, anUnusableChoiceLeavesTheWorkingToolAndNoStagingFile)
{
    // The checks below compare against this working tool, so the test stops here if it can't be
    // installed.
    ASSERT_EQ (installYtDlpFromFile (test::writeFakeYtDlp (file ("good")), tools(), nullptr), "");
    const auto windows = withBytes ("home/Downloads/yt-dlp.exe", "MZ\x90");

    EXPECT_EQ (
        installYtDlpFromFile (windows, tools(), nullptr),
        "yt-dlp.exe can't be used. That's the Windows version of yt-dlp. This computer needs the Linux "
        "version.");
    EXPECT_TRUE (windows.existsAsFile());
    // "yt-dlp.new" is the staging name; a refused file must not stay under it.
    EXPECT_FALSE (tools().getChildFile ("yt-dlp.new").exists());
    // The version still answers 2024.01.01, so the earlier tool is in place and runs.
    EXPECT_EQ (ytDlpVersion (tools().getChildFile ("yt-dlp"), nullptr), "2024.01.01");

    // As a shell script, this file passes the content check and is only found out when it is run.
    // The message then quotes what it printed.
    const auto wontRun =
        test::writeScript (file ("home/Downloads/yt-dlp"), "echo 'Traceback: broken'; exit 1");
    EXPECT_EQ (installYtDlpFromFile (wontRun, tools(), nullptr),
               "yt-dlp doesn't run as yt-dlp on this computer. It said: Traceback: broken");
    EXPECT_EQ (installYtDlpFromFile (file ("none"), tools(), nullptr), "There's no file there.");
}

TEST_F (ToolInstallation, downloadsAVerifiedRelease)
{
    // The script is written and read back, so the server sends a program that can really run once
    // installed.
    const auto asset = bytesOfFile (test::writeFakeYtDlp (file ("asset"), "2025.01.26"));
    juce::String installed;

    EXPECT_EQ (downloadYtDlp (tools(), &installed, {}, release ("yt-dlp_linux", asset)), "");
    EXPECT_EQ (ytDlpVersion (juce::File (installed), nullptr), "2025.01.26");
    // The download arrives under a ".download" name, which must be gone once the tool is in place.
    EXPECT_FALSE (tools().getChildFile ("yt-dlp.download").exists());
    EXPECT_TRUE (platform::isGuardedFile (juce::File (installed)));
}

TEST_F (ToolInstallation, aDownloadThatFailsItsSumIsNeverKeptOrRun)
{
    // The script creates this file whenever it runs, so its absence shows that the download was
    // never started.
    const auto marker = file ("ran");
    const auto asset = "#!/bin/sh\ntouch '" + marker.getFullPathName().toStdString() + "'\necho 1.0\n";

    // The wrong sum has the full 64 digits, so it is refused for its value and not for its form.
    EXPECT_EQ (downloadYtDlp (tools(), nullptr, {}, release ("yt-dlp_linux", asset, std::string (64, 'a'))),
               "Couldn't download yt-dlp: the file that came down doesn't match the release's checksum.");
    EXPECT_FALSE (marker.exists());
    EXPECT_FALSE (tools().getChildFile ("yt-dlp.download").exists());
    EXPECT_FALSE (tools().getChildFile ("yt-dlp").exists());

    // A sums file that does not list the asset is no better.
    auto unlisted = release ("yt-dlp_linux", asset);
    // The file and its listed sum do agree; only the name looked up is absent from the list. That
    // must count as a mismatch, not as nothing to check.
    unlisted.assetName = "yt-dlp_other";
    EXPECT_TRUE (
        downloadYtDlp (tools(), nullptr, {}, unlisted).endsWith ("doesn't match the release's checksum."));
    EXPECT_FALSE (marker.exists());
}

TEST_F (ToolInstallation, aPinnedSumHoldsWhateverTheServersSumsSay)
{
    const auto asset = bytesOfFile (test::writeFakeYtDlp (file ("asset"), "2025.01.26"));

    // The server's sums list the file it sends; the build knows another sum.
    auto pinned = release ("yt-dlp_linux", asset);
    // The server's own sum matches here, so the refusal can only come from the pinned one.
    pinned.pinnedSum = std::string (64, 'b');
    EXPECT_EQ (downloadYtDlp (tools(), nullptr, {}, pinned),
               "Couldn't download yt-dlp: the file that came down doesn't match the release's checksum.");
    EXPECT_FALSE (tools().getChildFile ("yt-dlp").exists());

    // The right pinned sum needs no sums file at all.
    pinned.pinnedSum = sha256Of (asset);
    // Nothing is served at this address. The download succeeds all the same, which shows that the
    // pinned sum is enough.
    pinned.sumsUrl = server.url ("/nothing.sums");
    EXPECT_EQ (downloadYtDlp (tools(), nullptr, {}, pinned), "");

    // The default release carries the build's sum; a server or release set by the user does not.
    EXPECT_EQ (ytDlpRelease().pinnedSum, webSettings().builtInYtDlpSha256);
    // The build pins no sum, or a whole one.
    const auto builtIn = webSettings().builtInYtDlpSha256;
    EXPECT_TRUE (builtIn.isEmpty() || (builtIn.containsOnly ("0123456789abcdef") && builtIn.length() == 64))
        << builtIn;
    {
        // Each variable is set in a block of its own, so the first is restored before the second
        // is tried.
        test::ScopedEnvironment server ("TARNWICK_RELEASE_SERVER", "https://mirror.example");
        EXPECT_EQ (ytDlpRelease().pinnedSum, "");
    }
    {
        test::ScopedEnvironment tag ("TARNWICK_YTDLP_RELEASE", "2030.01.01");
        EXPECT_EQ (ytDlpRelease().pinnedSum, "");
    }
}

TEST_F (ToolInstallation, aReleaseThatIsAWebPageOrUnreachable)
{
    // release() computes the sum from this very page, so the checksum agrees and the refusal comes
    // from the content check that follows.
    EXPECT_EQ (
        downloadYtDlp (tools(), nullptr, {}, release ("yt-dlp_linux", "<!DOCTYPE html><p>rate limited")),
        "yt-dlp can't be used. That file is a web page, not the yt-dlp program, so the download didn't "
        "work.");

    // The download's own message is passed on behind the common prefix, so the user still learns
    // the server's answer.
    EXPECT_EQ (
        downloadYtDlp (tools(), nullptr, {}, {server.url ("/nothing"), server.url ("/nothing.sums"), "x"}),
        "Couldn't download yt-dlp: The server answered 404 Not Found for that link.");

    EXPECT_EQ (downloadYtDlp (tools(), nullptr, {},
                              {"http://example.com/yt-dlp_linux", "http://example.com/S", "x"}),
               "Couldn't download yt-dlp: Tarnwick only downloads tools over a secure (https) connection.");
}

TEST_F (ToolInstallation, cancellingADownloadRemovesThePartialFile)
{
    // release() registers the quick answer first, and the handler below then takes over the same
    // path. Its 300 pieces with 20 ms pauses would need about 6 seconds, time enough to cancel.
    auto r = release ("yt-dlp_linux", std::string (300000, 'x'));
    server.on ("/releases/yt-dlp_linux",
               [] (const test::TestHttpServer::Request&)
               {
                   auto response = test::TestHttpServer::Response::make (200, std::string (300000, 'x'),
                                                                         "application/octet-stream");
                   response.trickleBytes = 1000;
                   response.tricklePauseMs = 20;
                   return response;
               });

    // The callback returns false from its first call, so the download stops as soon as it reports
    // progress.
    EXPECT_EQ (downloadYtDlp (
                   tools(), nullptr, [] (double) { return false; }, r),
               "Couldn't download yt-dlp: Cancelled.");
    EXPECT_FALSE (tools().getChildFile ("yt-dlp.download").exists());
}

TEST_F (ToolInstallation, denoComesOutOfItsArchive)
{
    // Builds the archive in memory around a script. A slash in the entry name is replaced in the
    // name of the source file, where it would mean a subfolder.
    const auto zipWith = [this] (const juce::String& entryName, const juce::String& script)
    {
        const auto program = test::writeScript (file ("deno-src-" + entryName.replace ("/", "-")), script);
        juce::ZipFile::Builder builder;
        // The builder reads the file when the archive is written, so the script must still exist
        // then. 9 is the strongest compression level.
        builder.addFile (program, 9, entryName);
        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return std::string ((const char*)out.getData(), out.getDataSize());
    };

    const auto assetName = juce::String ("deno-x86_64-unknown-linux-gnu.zip");
    juce::String installed;

    EXPECT_EQ (downloadDeno (tools(), &installed, {},
                             release (assetName, zipWith ("deno", "echo 'deno 2.1.7 (x)'"))),
               "");
    EXPECT_EQ (installed, tools().getChildFile ("deno").getFullPathName());
    EXPECT_EQ (findTool ("deno", tools()), installed);
    // Once the program is unpacked, the archive itself must not remain.
    EXPECT_FALSE (tools().getChildFile (assetName + ".download").exists());

    // The entry must be called exactly "deno"; one inside a folder of the archive is not accepted.
    EXPECT_EQ (
        downloadDeno (tools(), nullptr, {}, release (assetName, zipWith ("bin/deno", "echo 'deno 2'"))),
        "The deno download wasn't the zip it should be.");
    EXPECT_EQ (
        downloadDeno (tools(), nullptr, {}, release (assetName, zipWith ("deno", "echo nope; exit 3"))),
        "deno doesn't run on this computer. It stopped with exit code 3.");
    // The two failed downloads above must leave the deno installed first in place.
    EXPECT_TRUE (juce::File (installed).existsAsFile());
}

TEST_F (ToolInstallation, sumsFilesInTheirUsualForms)
{
    const auto f = withBytes ("asset", "abc");
    const auto sum = juce::String (sha256Of ("abc"));

    // Accepted forms are the sum with two spaces and the name, and upper-case digits with a star
    // and a Windows line ending. A sum alone with no name counts as well. A matching sum listed
    // for another file does not, and neither does an empty list.
    EXPECT_TRUE (sumMatches (f, sum + "  asset\n", "asset"));
    EXPECT_TRUE (sumMatches (f, sum.toUpperCase() + " *asset\r\n", "asset"));
    EXPECT_TRUE (sumMatches (f, sum + "\n", "asset"));
    EXPECT_FALSE (sumMatches (f, sum + "  other\n", "asset"));
    EXPECT_FALSE (sumMatches (f, "", "asset"));
}

TEST_F (ToolInstallation, thePackageManagerStepNamesItsCommand)
{
    // The search path leads to a folder that doesn't exist, so no package manager can be found and
    // the user gets the command to type.
    test::ScopedEnvironment emptyPath ("PATH", folder.child ("nothing").getFullPathName());
    EXPECT_EQ (installYtDlpWithPackageManager (tools()),
               "Install yt-dlp with your package manager (Debian/Ubuntu: sudo apt install yt-dlp), then try "
               "the link "
               "again.");

    // This saves the path set above, not the original one. The two objects are destroyed in
    // reverse order, so the original PATH comes back last.
    test::ScopedEnvironment withDebian ("PATH", "/usr/bin");
    EXPECT_EQ (installYtDlpWithPackageManager (tools()), "");
}
} // namespace
} // namespace tarnwick
