#include "app/Locale.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>

namespace tarnwick
{
void setCharacterTypeLocale()
{
    // With no locale variable set, or LANG=C, the environment's choice succeeds
    // but is the plain C locale, whose case tables know only ASCII: take
    // C.UTF-8 (always present in the C library) whenever the chosen code set
    // is not UTF-8.
    std::setlocale (LC_CTYPE, "");

    const char* codeSet = nl_langinfo (CODESET);
    if (codeSet == nullptr || std::strcmp (codeSet, "UTF-8") != 0)
        std::setlocale (LC_CTYPE, "C.UTF-8");
}
} // namespace tarnwick
