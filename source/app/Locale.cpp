#include "app/Locale.h"

#include <clocale>

namespace tarnwick
{
void setCharacterTypeLocale()
{
    if (std::setlocale (LC_CTYPE, "") == nullptr)
        std::setlocale (LC_CTYPE, "C.UTF-8");
}
} // namespace tarnwick
