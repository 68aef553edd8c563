#pragma once

#include <optional>
#include <string>

namespace tarnwick::platform
{
/** The system's fonts, as fontconfig knows them, for the characters that the
    embedded faces lack. */

/** The file of the scalable system font that fontconfig picks for drawing the
    character, when one of the installed fonts has it; nothing otherwise (and
    when fontconfig cannot be read). Fontconfig reads its configuration on the
    first call, not before. Each call asks fontconfig afresh, so callers keep
    the answer. One thread at a time. */
std::optional<std::string> systemFontFileFor (char32_t character);
} // namespace tarnwick::platform
