// libFuzzer target for the media probe and the readers behind it: the first
// byte picks the kind of file (MP3, M4A, WAV, FLAC, MP4), the rest is its
// content. The file is probed as an import probes it, then read for a few
// seconds as playback would read it, by the shared format manager's readers
// (MP3 through our own reader) and by the media decoder. Built and run by scripts/fuzz.

#include "library/AudioFileInfo.h"
#include "platform/AudioDecoder.h"

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    static const char* const extensions[] = {"mp3", "m4a", "wav", "flac", "mp4"};
    const auto* extension = extensions[data[0] % 5];

    static const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getChildFile ("tarnwick-fuzz-media-" + juce::String ((int)::getpid()));
    folder.createDirectory();
    const auto file = folder.getChildFile (juce::String ("input.") + extension);
    file.replaceWithData (data + 1, size - 1);

    if (const auto info = probeAudioFile (file))
    {
        if (!(info->duration > 0.0))
            std::abort();

        if (std::unique_ptr<juce::AudioFormatReader> reader (sharedFormatManager().createReaderFor (file));
            reader != nullptr && reader->numChannels > 0 && reader->numChannels <= 16)
        {
            juce::AudioBuffer<float> buffer ((int)reader->numChannels, 4096);
            for (juce::int64 at = 0; at < std::min<juce::int64> (reader->lengthInSamples, 200000); at += 4096)
                reader->read (&buffer, 0, 4096, at, true, true);
            reader->read (&buffer, 0, 4096, reader->lengthInSamples / 2, true, true);
        }
    }

    platform::AudioDecoder decoder (file.getFullPathName());
    if (decoder.getStatus() == platform::AudioDecoder::Status::ready)
        for (int piece = 0; piece < 50 && decoder.readNext() > 0; ++piece)
        {
        }

    return 0;
}
