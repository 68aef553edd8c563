#include "library/AudioFileInfo.h"

#include "platform/AudioDecoder.h"
#include "platform/GaplessMp3Format.h"
#include "platform/RegularFiles.h"
#include "platform/Utf8Text.h"

#include <taglib/fileref.h>
#include <taglib/tfilestream.h>
#include <taglib/wavfile.h>

#include <cwctype>
#include <set>

namespace tarnwick
{
namespace
{
/** The extension without its dot, lower-cased; empty when the last "." does not
    follow the last folder separator. */
juce::String lowerCaseExtension (const juce::String& path)
{
    const auto dot = path.lastIndexOfChar ('.');

    if (dot < 0 || dot < path.lastIndexOfChar ('/'))
        return {};

    return path.substring (dot + 1).toLowerCase();
}
} // namespace

juce::AudioFormatManager& sharedFormatManager()
{
    // Static initialisation is thread-safe, so concurrent first calls register once.
    struct Registered
    {
        Registered()
        {
            manager.registerFormat (new juce::WavAudioFormat(), true);
            manager.registerFormat (new juce::AiffAudioFormat(), false);
            manager.registerFormat (new juce::FlacAudioFormat(), false);
            manager.registerFormat (new juce::OggVorbisAudioFormat(), false);
            // In place of the framework's MP3 reader, which keeps the encoder's delay.
            manager.registerFormat (new platform::GaplessMp3Format(), false);
        }
        juce::AudioFormatManager manager;
    };
    static Registered registered;
    return registered.manager;
}

bool isSupportedAudioFile (const juce::String& path)
{
    static const std::set<juce::String> extensions{"mp3", "m4a", "aac", "wav", "aif", "aiff", "flac", "caf"};
    return extensions.count (lowerCaseExtension (path)) > 0;
}

juce::String capitaliseWords (const juce::String& text)
{
    juce::String result;
    bool startsWord = true;

    for (auto c : text.trim())
    {
        result += startsWord ? (juce::juce_wchar)std::towupper ((wint_t)c) : c;
        startsWord = (c == ' ' || c == '-' || c == '/');
    }

    return result;
}

namespace
{
/** The framework reads no CAF on this platform, so a CAF is measured by the
    media decoder from the container's own length, after checking that its
    sound decodes. */
std::optional<double> coreAudioFileDuration (const juce::File& file)
{
    platform::AudioDecoder decoder (file.getFullPathName());

    if (decoder.getStatus() != platform::AudioDecoder::Status::ready || decoder.getExpectedDuration() <= 0.0)
        return std::nullopt;

    return decoder.getExpectedDuration();
}
} // namespace

std::optional<AudioFileInfo> probeAudioFile (const juce::File& file)
{
    // Opening a FIFO would wait for a writer for ever, and a device never ends.
    if (!platform::isRegularFile (file))
        return std::nullopt;

    AudioFileInfo info;

    if (lowerCaseExtension (file.getFullPathName()) == "caf")
    {
        const auto duration = coreAudioFileDuration (file);

        if (!duration)
            return std::nullopt;

        info.duration = *duration;
    }
    else
    {
        std::unique_ptr<juce::AudioFormatReader> reader (sharedFormatManager().createReaderFor (file));

        if (reader == nullptr || reader->sampleRate <= 0.0 || reader->lengthInSamples <= 0)
            return std::nullopt;

        info.duration = (double)reader->lengthInSamples / reader->sampleRate;
    }

    readTags (file, info);
    return info;
}

void readTags (const juce::File& file, AudioFileInfo& info)
{
    if (!platform::isRegularFile (file))
        return;

    TagLib::FileStream stream (file.getFullPathName().toRawUTF8(), true);

    if (!stream.isOpen())
        return;

    const TagLib::FileRef reference (&stream, true, TagLib::AudioProperties::Average);

    if (reference.isNull() || reference.tag() == nullptr)
        return;

    AudioFileInfo found;
    const auto take = [&found] (const TagLib::Tag& tag)
    {
        if (!found.title && !tag.title().isEmpty())
            found.title = platform::decodeUtf8 (tag.title().to8Bit (true));

        if (!found.artist && !tag.artist().isEmpty())
            found.artist = platform::decodeUtf8 (tag.artist().to8Bit (true));
    };

    take (*reference.tag());

    // A WAV's generic tag is only its ID3v2 chunk; most WAVs carry their title
    // and artist in the RIFF INFO chunk instead.
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*> (reference.file());
        wav != nullptr && wav->hasInfoTag())
        take (*wav->InfoTag());

    if (found.title)
        info.title = found.title;

    if (found.artist)
        info.artist = found.artist;
}

} // namespace tarnwick
