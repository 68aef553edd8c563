/*
 * Two table-driven tests give raw text to classifyLink and compare the kind, url and host that
 * come back. The first table holds links that must be accepted, with their cleaned-up url. The
 * second holds text that must be refused, with nothing left in either string. The expectations
 * print the row's text, so a failure names its input.
 */
#include "webimport/LinkClassifier.h"

#include <gtest/gtest.h>

namespace tarnwick
{
namespace
{
TEST (LinkClassifier, classifiesLinks)
{
    using K = LinkKind;
    const struct
    {
        const char* text;
        LinkKind kind;
        const char* url;
        // Services are matched on whole host labels: "open.spotify.com" is one, "notspotify.com"
        // is an ordinary page.
        const char* host;
    } cases[] = {
        {"  https://Example.COM/music/Song.MP3 ", K::MediaFile, "https://Example.COM/music/Song.MP3",
         "example.com"},
        {"example.com/a/b.flac", K::MediaFile, "https://example.com/a/b.flac", "example.com"},
        {"https://example.com/song.mp3", K::WebPage, "https://example.com/song.mp3", "example.com"},
        {"https://example.com/a/song.mp3?x=1#t=2", K::MediaFile, "https://example.com/a/song.mp3?x=1#t=2",
         "example.com"},
        {"https://example.com", K::WebPage, "https://example.com", "example.com"},
        {"https://example.com/a/b/", K::WebPage, "https://example.com/a/b/", "example.com"},
        {"www.Example.com/watch?v=1", K::WebPage, "https://www.Example.com/watch?v=1", "example.com"},
        {"HTTP://EXAMPLE.COM/A/B.M4A", K::MediaFile, "HTTP://EXAMPLE.COM/A/B.M4A", "example.com"},
        {"http://127.0.0.1:8080/files/clip.mp4", K::MediaFile, "http://127.0.0.1:8080/files/clip.mp4",
         "127.0.0.1"},
        {"https://open.spotify.com/track/1", K::StreamingService, "https://open.spotify.com/track/1",
         "open.spotify.com"},
        {"https://www.deezer.com/en/track/2", K::StreamingService, "https://www.deezer.com/en/track/2",
         "deezer.com"},
        {"https://eu.qobuz.com/a/b/song.flac", K::StreamingService, "https://eu.qobuz.com/a/b/song.flac",
         "eu.qobuz.com"},
        {"https://music.apple.com/us/album/x", K::StreamingService, "https://music.apple.com/us/album/x",
         "music.apple.com"},
        {"https://listen.tidal.com/track/3", K::StreamingService, "https://listen.tidal.com/track/3",
         "listen.tidal.com"},
        {"https://music.amazon.co.uk/albums/4", K::StreamingService, "https://music.amazon.co.uk/albums/4",
         "music.amazon.co.uk"},
        {"https://notspotify.com/track/1", K::WebPage, "https://notspotify.com/track/1", "notspotify.com"},
        // Characters a browser or another program could read apart are encoded.
        {"https://example.com/a/\"b<c>\\d`|.mp3", K::MediaFile,
         "https://example.com/a/%22b%3Cc%3E%5Cd%60%7C.mp3", "example.com"},
        {"https://example.com/caf\xc3\xa9", K::WebPage, "https://example.com/caf%C3%A9", "example.com"},
        {"https://example.com/$(touch${IFS}x)", K::WebPage, "https://example.com/$(touch$%7BIFS%7Dx)",
         "example.com"},
    };

    for (const auto& c : cases)
    {
        const auto result = classifyLink (juce::String::fromUTF8 (c.text));
        EXPECT_EQ (result.kind, c.kind) << c.text;
        EXPECT_EQ (result.url, c.url) << c.text;
        EXPECT_EQ (result.host, c.host) << c.text;
    }
}

TEST (LinkClassifier, refusesWhatIsNoSafeLink)
{
    // The last but one text is written as two literals because "b" is a hex digit and would
    // otherwise join the \x01 escape.
    for (const auto* text :
         {"", "   ", "ftp://example.com/a/b.mp3", "https://localhost/a/b.mp3", ".example.com/a", "hello",
          "https://exa mple.com/a", "https://example.com/a\tb", "example.com/?u=http://x.y",
          "javascript:alert(1)//x.y", "https://open.spotify.com:x@evil.example/track/1",
          "https://user@example.com/a/b.mp3", "https://example.com\\@evil.example/",
          "https://example.com:80x/",
          "https://example.com/a\x01"
          "b",
          "file:///etc/passwd"})
    {
        const auto result = classifyLink (juce::String::fromUTF8 (text));
        EXPECT_EQ (result.kind, LinkKind::NotALink) << text;
        EXPECT_EQ (result.url, "") << text;
        EXPECT_EQ (result.host, "") << text;
    }
}
} // namespace
} // namespace tarnwick
