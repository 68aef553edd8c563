/*
 * Runs parseYearText over a table of texts and the years they should give, where nullopt stands
 * for no year.
 */
#include <gtest/gtest.h>

#include "model/YearText.h"

namespace tarnwick
{
TEST (YearText, takesOnlyDigitsWithinOneToNineThousandNineHundredNinetyNine)
{
    // The value counts, not the length: the long run of zeros before 1984 is accepted, while 10000
    // with its five digits is refused.
    const struct
    {
        const char* text;
        std::optional<int> year;
    } cases[] = {
        {" 1959 ", 1959},
        {"0042", 42},
        {"9999", 9999},
        {"1", 1},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"0", std::nullopt},
        {"0000", std::nullopt},
        {"10000", std::nullopt},
        {"-1959", std::nullopt},
        {"+1959", std::nullopt},
        {"19 59", std::nullopt},
        {"1959a", std::nullopt},
        {"99999999999999999999999999999999", std::nullopt}, // far beyond 64 bits
        {"00000000000000000000000000001984", 1984},
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseYearText (c.text), c.year) << '"' << c.text << '"';
}
} // namespace tarnwick
