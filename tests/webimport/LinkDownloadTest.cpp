/*
 * These tests register answers on a local HTTP server, download from it into a temporary folder,
 * and check the returned message, the saved path and what is left on disk. An empty message means
 * success. The fixture gives each test a fresh folder and server; its download() stores the path
 * in a shared member that savedName() and savedBytes() then read, so those describe the latest
 * download only. The last test checks the file name helpers without a server.
 */
#include "webimport/LinkDownload.h"

#include "support/TemporaryFolder.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>

namespace tarnwick
{
namespace
{
using Response = test::TestHttpServer::Response;

class LinkDownload : public testing::Test
{
protected:
    juce::String download (const juce::String& path, const ProgressCallback& progress = {})
    {
        // Cleared first, so a failed download can't appear to have saved the file of the one
        // before it.
        saved = {};
        return downloadMediaLink (server.url (path), folder.child ("link"), saved, progress);
    }

    juce::String savedName() const { return juce::File (saved).getFileName(); }
    std::string savedBytes() const
    {
        // Read as raw bytes, so a comparison also covers the length and any zero bytes.
        juce::MemoryBlock block;
        juce::File (saved).loadFileAsData (block);
        return std::string ((const char*)block.getData(), block.getSize());
    }
    int filesLeft() const
    {
        // A folder that was never created counts as zero, since a download may fail before it
        // needs one. Subfolders are counted but not searched.
        return folder.child ("link").isDirectory()
                   ? folder.child ("link").getNumberOfChildFiles (juce::File::findFilesAndDirectories)
                   : 0;
    }

    test::TemporaryFolder folder;
    test::TestHttpServer server;
    juce::String saved;
};

TEST_F (LinkDownload, namesTheFileByTheAnswerOrTheLink)
{
    const std::string body (100000, 'a');
    server.serve ("/a/Song.mp3", body, "audio/mpeg");
    // The header's name wins over the link's "x.m4a", and the parameter after the closing quote is
    // not part of it.
    server.serve ("/b/x.m4a", "m4a", "audio/mp4",
                  {"Content-Disposition: attachment; filename=\"My Song.m4a\"; size=3"});
    server.serve ("/c/My%20Tune.flac", "flac", "audio/flac");
    server.serve ("/d/evil.mp3", "evil", "audio/mpeg",
                  {"Content-Disposition: attachment; filename=\"../../.bashrc\""});
    server.serve ("/e/%3F%3F%3F", "x", "audio/mpeg");
    // The name is 300 two-byte characters and ".mp3", 604 bytes in all. It must come down to 200
    // bytes, counted as bytes and not as characters, and still keep its extension.
    server.serve ("/f/long.mp3", "x", "audio/mpeg",
                  {"Content-Disposition: attachment; filename=" +
                   juce::String::repeatedString ("\xc3\xa9", 300) + ".mp3"});

    EXPECT_EQ (download ("/a/Song.mp3"), "");
    EXPECT_EQ (savedName(), "Song.mp3");
    EXPECT_EQ (savedBytes(), body);

    // The first file is still in the folder, so the second download of the same name gets a
    // number.
    EXPECT_EQ (download ("/a/Song.mp3"), "");
    EXPECT_EQ (savedName(), "Song2.mp3");

    EXPECT_EQ (download ("/b/x.m4a"), "");
    EXPECT_EQ (savedName(), "My Song.m4a");

    EXPECT_EQ (download ("/c/My%20Tune.flac"), "");
    EXPECT_EQ (savedName(), "My Tune.flac");

    // Folder parts and leading dots are dropped: "../../.bashrc" becomes "bashrc", and the file
    // stays inside the link folder.
    EXPECT_EQ (download ("/d/evil.mp3"), "");
    EXPECT_EQ (savedName(), "bashrc");
    EXPECT_TRUE (juce::File (saved).isAChildOf (folder.child ("link")));

    EXPECT_EQ (download ("/e/%3F%3F%3F"), "");
    EXPECT_EQ (savedName(), "download");

    EXPECT_EQ (download ("/f/long.mp3"), "");
    EXPECT_LE (savedName().getNumBytesAsUTF8(), 200u);
    EXPECT_TRUE (savedName().endsWith (".mp3"));
}

TEST_F (LinkDownload, headerNamesAreReadWhateverTheirCase)
{
    // As HTTP/2 sends them: every name in lower case.
    const auto lowerCase = [] (const std::string& type, const std::string& extra, const std::string& body)
    {
        // The head is written by hand so that the test decides the case of each header name. The
        // length comes from the body, and the empty line at the end closes the head.
        Response r;
        r.head = Response::statusLine (200) + "content-type: " + type + "\r\ncontent-length: " +
                 std::to_string (body.size()) + "\r\n" + extra + "connection: close\r\n\r\n";
        r.body = body;
        return r;
    };
    server.on ("/a/page.mp3", [=] (const auto&) { return lowerCase ("text/html", "", "<html>a page</html>"); });
    server.on ("/b/x.mp3",
               [=] (const auto&)
               { return lowerCase ("audio/mpeg", "CONTENT-DISPOSITION: attachment; filename=\"Tune.mp3\"\r\n", "mp3"); });
    // C0 AE is an overlong, invalid UTF-8 form of a full stop, so a lenient decoder would read
    // this name as "..". A checked one replaces each of the four bytes, hence the four U+FFFD
    // characters expected below.
    server.on ("/c/x.m4a",
               [=] (const auto&)
               { return lowerCase ("audio/mp4", "content-disposition: attachment; filename=\"\xc0\xae\xc0\xae.m4a\"\r\n", "m4a"); });

    // The content type decides here, although the link ends in ".mp3".
    EXPECT_EQ (download ("/a/page.mp3"), "That link is a web page, not a media file.");
    EXPECT_EQ (filesLeft(), 0);

    EXPECT_EQ (download ("/b/x.mp3"), "");
    EXPECT_EQ (savedName(), "Tune.mp3");

    // A name in malformed UTF-8 is read through the checked decoder, never as "..".
    EXPECT_EQ (download ("/c/x.m4a"), "");
    EXPECT_EQ (savedName(), juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar)0xfffd), 4) + ".m4a");
    EXPECT_TRUE (juce::File (saved).isAChildOf (folder.child ("link")));
}

TEST_F (LinkDownload, chunkedBodiesWithoutALengthReportNoFraction)
{
    const std::string body (50000, 'c');
    server.on ("/a/live.mp3", [body] (const auto&) { return Response::chunked (body, "audio/mpeg"); });
    std::vector<double> fractions;

    EXPECT_EQ (download ("/a/live.mp3",
                         [&fractions] (double f)
                         {
                             // Progress is still reported without a known length, but as 0.0,
                             // because there is no total to divide by. Returning true lets the
                             // download go on.
                             fractions.push_back (f);
                             return true;
                         }),
               "");
    EXPECT_EQ (savedBytes(), body);
    // Without this check the loop below would pass even if progress had never been reported.
    ASSERT_FALSE (fractions.empty());
    for (auto f : fractions)
        EXPECT_EQ (f, 0.0);
}

TEST_F (LinkDownload, followsUpToEightRedirectsOnHttpOnly)
{
    server.serve ("/files/end.mp3", "end", "audio/mpeg");
    // Hop 1 leads to the file and each later hop to the one before it, so starting at hop N takes
    // N redirects. Hop 8 is the last to succeed; hop 9 needs one redirect too many.
    for (int i = 1; i <= 9; ++i)
        server.on ("/hop" + juce::String (i) + "/x.mp3",
                   [this, i] (const auto&)
                   {
                       return Response::redirect (
                           i == 1 ? server.url ("/files/end.mp3")
                                  : server.url ("/hop" + juce::String (i - 1) + "/x.mp3"));
                   });
    server.on ("/ftp/x.mp3", [] (const auto&) { return Response::redirect ("ftp://127.0.0.1/x.mp3"); });

    for (int hops = 1; hops <= 8; ++hops)
    {
        EXPECT_EQ (download ("/hop" + juce::String (hops) + "/x.mp3"), "") << hops;
        EXPECT_EQ (savedBytes(), "end");
    }

    EXPECT_EQ (download ("/hop9/x.mp3"), "That link redirects too many times.");
    EXPECT_EQ (download ("/ftp/x.mp3"), "That link leads somewhere Tarnwick won't follow.");
}

TEST_F (LinkDownload, failuresLeaveNoFile)
{
    // An HTML body with an error status must be reported by its status, not as a web page.
    server.on ("/a/502.mp3",
               [] (const auto&) { return Response::make (502, "<html>bad gateway</html>", "text/html"); });
    server.serve ("/a/page.mp3", "<html>a page</html>", "text/html; charset=utf-8");
    server.serve ("/a/empty.mp3", "", "audio/mpeg");
    server.on ("/a/204.mp3", [] (const auto&) { return Response::make (204, "", "audio/mpeg"); });
    server.on ("/a/moved.mp3",
               [] (const auto&)
               {
                   // Replacing the head drops the Location header. A redirect with no target can't
                   // be followed and is reported like any other unsuccessful status.
                   auto r = Response::redirect ("/nowhere");
                   r.head = Response::statusLine (302) + "Content-Length: 0\r\nConnection: close\r\n\r\n";
                   return r;
               });
    server.on ("/a/short.mp3",
               [] (const auto&)
               {
                   // The body is 10000 bytes but sending stops at 4000, so the connection ends
                   // before the whole file has arrived.
                   auto r = Response::make (200, std::string (10000, 's'), "audio/mpeg");
                   r.sendOnly = 4000;
                   return r;
               });

    const struct
    {
        const char* path;
        const char* message;
    } cases[] = {
        {"/a/missing.mp3", "The server answered 404 Not Found for that link."},
        {"/a/502.mp3", "The server answered 502 Bad Gateway for that link."},
        {"/a/page.mp3", "That link is a web page, not a media file."},
        {"/a/empty.mp3", "That link had nothing in it."},
        {"/a/204.mp3", "That link had nothing in it."},
        {"/a/moved.mp3", "The server answered 302 Found for that link."},
        {"/a/short.mp3", "The download broke off before the end. Try again."},
    };

    for (const auto& c : cases)
    {
        // Checked after each row, so a leftover file or path is blamed on the link that caused it.
        EXPECT_EQ (download (c.path), c.message) << c.path;
        EXPECT_EQ (saved, "") << c.path;
        EXPECT_EQ (filesLeft(), 0) << c.path;
    }

    // Port 0 lets the system pick a free port. It is read while the socket is open and then
    // closed, which leaves a port that nothing listens on.
    juce::StreamingSocket closed;
    ASSERT_TRUE (closed.createListener (0, "127.0.0.1"));
    const auto port = closed.getBoundPort();
    closed.close();
    EXPECT_EQ (downloadMediaLink ("http://127.0.0.1:" + juce::String (port) + "/a/b.mp3",
                                  folder.child ("link"), saved, {}),
               "Couldn't reach that link.");
}

TEST_F (LinkDownload, aSlowTrickleIsCancelledAndLeavesNoFile)
{
    server.on ("/a/slow.mp3",
               [] (const auto&)
               {
                   // 200000 bytes in pieces of 100 with 50 ms pauses would take about 100 seconds,
                   // so the download is still under way when it is cancelled.
                   auto r = Response::make (200, std::string (200000, 't'), "audio/mpeg");
                   r.trickleBytes = 100;
                   r.tricklePauseMs = 50;
                   return r;
               });

    // Atomic, so the count holds whichever thread calls back.
    std::atomic<int> calls{0};
    // The callback returns true four times and false on the fifth call, which cancels the
    // download.
    const auto outcome = download ("/a/slow.mp3", [&calls] (double) { return ++calls < 5; });

    EXPECT_EQ (outcome, "Cancelled.");
    EXPECT_EQ (filesLeft(), 0);
}

TEST_F (LinkDownload, aCapGuardsTheDisk)
{
    // This answer can be refused by its announced length. The chunked one below announces none, so
    // the cap has to be applied to the bytes as they arrive.
    server.serve ("/a/big.mp3", std::string (5000, 'b'), "audio/mpeg");
    server.on ("/a/endless.mp3",
               [] (const auto&) { return Response::chunked (std::string (5000, 'e'), "audio/mpeg"); });
    DownloadOptions options;
    options.maxBytes = 1000;

    EXPECT_EQ (downloadMediaLink (server.url ("/a/big.mp3"), folder.child ("link"), saved, {}, options),
               "That file is too big to download (over 1 MB).");
    EXPECT_TRUE (downloadMediaLink (server.url ("/a/endless.mp3"), folder.child ("link"), saved, {}, options)
                     .startsWith ("That file is too big to download"));
    EXPECT_EQ (filesLeft(), 0);
}

TEST_F (LinkDownload, toAFileReplacesItWhole)
{
    const auto target = folder.child ("tools/tool.download");
    target.getParentDirectory().createDirectory();
    // The old text is longer than the new, so writing over it without cutting it short would leave
    // a tail that the comparison below catches.
    target.replaceWithText ("old old old old");
    server.serve ("/tool", "new", "application/octet-stream");

    EXPECT_EQ (downloadToFile (server.url ("/tool"), target, {}), "");
    EXPECT_EQ (target.loadFileAsString(), "new");

    EXPECT_EQ (downloadToFile (server.url ("/missing"), target, {}),
               "The server answered 404 Not Found for that link.");
}

TEST (DownloadNames, areSafeBaseNames)
{
    // Only the plain filename parameter is read; the extended "filename*" form gives an empty
    // name. Cleaning then keeps what follows the last slash or backslash, drops leading dots and
    // control characters, and falls back to "download" when nothing is left.
    EXPECT_EQ (dispositionFileName ("attachment; filename=\"A B.mp3\"; x=1"), "A B.mp3");
    EXPECT_EQ (dispositionFileName ("attachment; filename*=UTF-8''x.mp3"), "");
    EXPECT_EQ (safeDownloadName ("..\\..\\x.mp3"), "x.mp3");
    EXPECT_EQ (safeDownloadName ("...hidden"), "hidden");
    EXPECT_EQ (safeDownloadName ("a\x01\x1f"
                                 "b.mp3"),
               "ab.mp3");
    EXPECT_EQ (safeDownloadName ("???"), "download");
}
} // namespace
} // namespace tarnwick
