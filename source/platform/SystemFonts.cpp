/*
 * Asks fontconfig for the font closest to one character, then checks that answer before handing
 * back its path. The configuration is shared by all calls, while the pattern, character set and
 * match belong to one call and are released before it returns.
 */
#include "platform/SystemFonts.h"

#include <fontconfig/fontconfig.h>

namespace tarnwick::platform
{
namespace
{
FcConfig* configuration()
{
    // A failed load leaves null here for the rest of the run; it is not tried again.
    static FcConfig* const config = FcInitLoadConfigAndFonts();
    return config;
}
} // namespace

std::optional<std::string> systemFontFileFor (char32_t character)
{
    auto* config = configuration();
    if (config == nullptr)
        return std::nullopt;

    auto* pattern = FcPatternCreate();
    auto* characters = FcCharSetCreate();
    FcCharSetAddChar (characters, (FcChar32)character);
    FcPatternAddCharSet (pattern, FC_CHARSET, characters);
    FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must come before FcFontMatch, which expects a pattern already completed
    // by the configuration's rules and the defaults.
    FcConfigSubstitute (config, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);

    // The best match is whatever font comes closest: it counts only when it
    // really has the character, in outlines.
    std::optional<std::string> file;
    FcResult result = FcResultNoMatch;
    if (auto* match = FcFontMatch (config, pattern, &result))
    {
        FcCharSet* matchCharacters = nullptr;
        FcBool scalable = FcFalse;
        FcChar8* path = nullptr;
        if (FcPatternGetCharSet (match, FC_CHARSET, 0, &matchCharacters) == FcResultMatch &&
            FcCharSetHasChar (matchCharacters, (FcChar32)character) &&
            FcPatternGetBool (match, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable &&
            FcPatternGetString (match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr)
            file = std::string (reinterpret_cast<const char*> (path));
        // The path points into the match, so it had to be copied before this.
        FcPatternDestroy (match);
    }

    FcCharSetDestroy (characters);
    FcPatternDestroy (pattern);
    return file;
}
} // namespace tarnwick::platform
