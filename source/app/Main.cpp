#include <cstdio>

#include "app/Locale.h"

// The application object and its window come with the application shell; until
// then the program only says so.
int main()
{
    tarnwick::setCharacterTypeLocale();
    std::puts ("Tarnwick " TARNWICK_VERSION_STRING ": the library, engine and model are built; "
               "the main window is not there yet.");
    return 0;
}
