#include <gtest/gtest.h>

#include "ui/Theme.h"

namespace tarnwick
{
namespace
{
struct SchemeRestorer
{
    ~SchemeRestorer() { Theme::setDark (false); }
};
} // namespace

TEST (Theme, colourRolesFollowTheFlagAtEveryCall)
{
    SchemeRestorer restore;
    EXPECT_FALSE (Theme::isDark());
    EXPECT_EQ (Theme::window().getARGB(), 0xffe7e4dau);
    EXPECT_EQ (Theme::ink().getARGB(), 0xff171717u);
    Theme::setDark (true);
    EXPECT_TRUE (Theme::isDark());
    EXPECT_EQ (Theme::window().getARGB(), 0xff2e3841u);
    EXPECT_EQ (Theme::ink().getARGB(), 0xffd8dee9u);
}

TEST (Theme, buttonFillPrefersPressedThenActiveThenHover)
{
    EXPECT_EQ (Theme::buttonFill (true, true, true), Theme::surfacePressed());
    EXPECT_EQ (Theme::buttonFill (true, true, false), Theme::surfaceActive());
    EXPECT_EQ (Theme::buttonFill (false, true, false), Theme::surfaceHover());
    EXPECT_EQ (Theme::buttonFill (false, false, false), Theme::surface());
}
} // namespace tarnwick
