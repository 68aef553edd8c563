#include "ui/Theme.h"

namespace tarnwick::Theme
{
namespace
{
bool darkScheme = false;
}

void setDark (bool dark) noexcept { darkScheme = dark; }
bool isDark() noexcept { return darkScheme; }
} // namespace tarnwick::Theme
