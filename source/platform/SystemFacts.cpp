/*
 * Describes the machine in short texts, built afresh on each call from the os-release files, uname
 * and JUCE's processor query, with no state kept between calls.
 */
#include "platform/SystemFacts.h"

#include <sys/utsname.h>

namespace tarnwick::platform
{
namespace
{
juce::String distributionName()
{
    for (const auto* path : {"/etc/os-release", "/usr/lib/os-release"})
    {
        juce::StringArray lines;
        juce::File (path).readLines (lines);

        // The value is cut after the first "=" and loses its quotes: PRETTY_NAME="Debian GNU/Linux
        // 12" gives Debian GNU/Linux 12. A file without such a line leaves the choice to the next.
        for (const auto& line : lines)
            if (line.startsWith ("PRETTY_NAME="))
                return line.fromFirstOccurrenceOf ("=", false, false).trim().unquoted();
    }

    return "Linux";
}
} // namespace

juce::String operatingSystemDescription()
{
    utsname names{};

    if (::uname (&names) != 0)
        return distributionName();

    return distributionName() + ", " + juce::String::fromUTF8 (names.sysname) + " " +
           juce::String::fromUTF8 (names.release);
}

juce::String machineArchitecture()
{
    utsname names{};
    return ::uname (&names) == 0 ? juce::String::fromUTF8 (names.machine) : juce::String ("unknown");
}

juce::String processorModel()
{
    return juce::SystemStats::getCpuModel().trim();
}
} // namespace tarnwick::platform
