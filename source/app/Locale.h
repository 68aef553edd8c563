#pragma once

namespace tarnwick
{
/** Sets the character-type locale from the environment, or "C.UTF-8" when the
    environment's code set is not UTF-8 (no locale set, LANG=C),
    so that case-insensitive comparison, sorting and capitalising handle every name.
    Numbers and dates keep the C locale: files and texts never change with the
    user's language. Called once at start-up, before any other thread exists. */
void setCharacterTypeLocale();
} // namespace tarnwick
