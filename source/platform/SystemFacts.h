#pragma once

#include <juce_core/juce_core.h>

namespace tarnwick::platform
{
/** The distribution's name from /etc/os-release and the kernel's release from
    uname, as "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64". */
juce::String operatingSystemDescription();

/** The processor's architecture from uname ("x86_64"). */
juce::String machineArchitecture();

/** The processor's model name, trimmed; empty when it cannot be read. */
juce::String processorModel();
} // namespace tarnwick::platform
