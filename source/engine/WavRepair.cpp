/*
 * Walks the chunks read-only to find the frame size and where the sound begins, then reopens the
 * same file to set its two size fields and cut the tail. The data chunk's stored size plays no
 * part: the frame count comes from the file's real length. A refusal before the writing starts
 * leaves the file untouched.
 */
#include "engine/WavRepair.h"

#include <cstring>

namespace tarnwick
{
namespace
{
bool readTag (juce::InputStream& in, const char* expected)
{
    char tag[4] = {};
    return in.read (tag, 4) == 4 && std::memcmp (tag, expected, 4) == 0;
}
} // namespace

std::optional<juce::int64> repairWavLengths (const juce::File& file, std::optional<juce::int64> framesKnown)
{
    juce::int64 sizeFieldAt = -1, dataStart = -1;
    int bytesPerFrame = 0;
    const auto fileLength = file.getSize();

    {
        juce::FileInputStream in (file);
        if (!in.openedOk() || !readTag (in, "RIFF"))
            return std::nullopt;
        in.skipNextBytes (4);
        if (!readTag (in, "WAVE"))
            return std::nullopt;

        // The chunks before "data" (format, padding) were written whole at the
        // start; only the sound after them can be cut short.
        while (dataStart < 0)
        {
            char tag[4] = {};
            if (in.read (tag, 4) != 4)
                return std::nullopt;
            const auto size = (juce::int64) (juce::uint32)in.readInt();
            const auto bodyAt = in.getPosition();

            if (std::memcmp (tag, "fmt ", 4) == 0 && size >= 16)
            {
                // The bytes-per-frame field sits 12 bytes into the format body; reading it as
                // unsigned keeps large values positive.
                in.skipNextBytes (12);
                bytesPerFrame = (int)(juce::uint16)in.readShort();
            }
            else if (std::memcmp (tag, "data", 4) == 0)
            {
                sizeFieldAt = bodyAt - 4;
                dataStart = bodyAt;
                break;
            }

            // An odd-sized chunk is followed by a pad byte: size 7 advances 8.
            if (bodyAt + size + (size & 1) > fileLength || !in.setPosition (bodyAt + size + (size & 1)))
                return std::nullopt;
        }
    }

    if (bytesPerFrame <= 0)
        return std::nullopt;

    // Integer division drops a part frame: 1003 bytes at 4 per frame give 250 frames, so 1000
    // bytes stay.
    auto frames = (fileLength - dataStart) / bytesPerFrame;
    if (framesKnown)
        frames = std::min (frames, std::max<juce::int64> (0, *framesKnown));

    const auto dataBytes = frames * bytesPerFrame;
    if (dataBytes > 0xffffffffLL - 64)
        return std::nullopt; // a header that would need the 64-bit form is not ours to mend

    juce::FileOutputStream out (file, 0);
    if (!out.openedOk())
        return std::nullopt;

    const auto end = dataStart + dataBytes;
    // Truncation cuts at the stream's position, so the move to the end comes last; a failed header
    // write ends the chain before anything is cut.
    const bool ok = out.setPosition (4) && out.writeInt ((int)(end - 8 + (dataBytes & 1))) &&
                    out.setPosition (sizeFieldAt) && out.writeInt ((int)dataBytes) && out.setPosition (end) &&
                    out.truncate().wasOk();
    out.flush();

    if (!ok || !out.getStatus().wasOk())
        return std::nullopt;
    return frames;
}

} // namespace tarnwick
