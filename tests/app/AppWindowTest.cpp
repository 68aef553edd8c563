// The built application on the test displays, bare and under a window manager,
// as the X tools see it: titles, sizes and size hints, colours, the saved
// window state, full screen, the About window, keys and a second launch.

#include <gtest/gtest.h>

#include "app/FullScreenHint.h"
#include "library/LibraryStore.h"
#include "model/ModelFixture.h"
#include "model/RecordingName.h"
#include "support/RunningApplication.h"
#include "support/StoreFixtures.h"
#include "support/TemporaryFolder.h"
#include "ui/AboutView.h"
#include "ui/Rendering.h"
#include "ui/TarnwickLookAndFeel.h"
#include "ui/Theme.h"

namespace tarnwick
{
namespace
{
using test::eventually;
using test::RunningApplication;

// The tests take the display to be exactly this big. Full screen is recognised by comparing a
// window's geometry with this rectangle, so a test display of another size would make
// toggleFullScreenAndWait time out on the way in.
const juce::Rectangle<int> wholeScreen{0, 0, 1600, 1000};
// Smaller than the screen and off its centre on purpose: centring 1100 x 700 would give 250, 150,
// so a window found at 300, 200 can only have got there from the saved state.
const juce::Rectangle<int> savedBounds{300, 200, 1100, 700};
// The window's geometry includes the menu bar, so a point in the content lies at least this far
// below the window's top edge. The pixel and click positions below depend on it.
constexpr int menuBarHeight = 24;

// Runs the application as a separate process and looks at it from outside, through X tools and the
// files it leaves. The parameter chooses the display: true for the one with a window manager,
// false for the bare one. GoogleTest builds a new fixture for each test and parameter, so no
// library or window state passes from one to the next.
class AppWindow : public ::testing::TestWithParam<bool>
{
protected:
    // A skip in SetUp keeps GoogleTest from running the test body, which is why the tests use
    // *display without checking it.
    void SetUp() override
    {
        display = test::testDisplay (GetParam());
        if (!display)
            GTEST_SKIP() << (GetParam() ? "no managed test display (scripts/test-services starts one)"
                                        : "no test display (scripts/test-services starts one)");
    }

    bool managed() const { return GetParam(); }

    juce::File root (const juce::String& name = "Library") const { return folder.child (name); }

    // Prepares library.json before the application starts. The store lives only inside this
    // function, so it is gone by the time the program opens the same folder; call it before
    // start(), not while the program runs.
    void writeLibrary (const juce::File& libraryRoot,
                       const std::function<void (LibraryDocument&)>& edit) const
    {
        LibraryStore store (test::storeOptionsFor (libraryRoot));
        store.updateDocument (edit);
        store.saveNow();
    }

    // Writes the text form the framework uses for an unmaximised window, "x y width height":
    // savedBounds becomes "300 200 1100 700". Call it before start(), as the window takes its
    // place from the file when it opens.
    void writeWindowState (const juce::File& libraryRoot, juce::Rectangle<int> bounds) const
    {
        // A test that writes no library has no folder yet, and the text file could not be written
        // without one.
        libraryRoot.createDirectory();
        libraryRoot.getChildFile ("window-state.txt")
            .replaceWithText (juce::String (bounds.getX()) + " " + juce::String (bounds.getY()) + " " +
                              juce::String (bounds.getWidth()) + " " + juce::String (bounds.getHeight()));
    }

    // Gives an empty text when the file is missing. Read it after the application has quit to see
    // what that run left behind.
    static juce::String windowState (const juce::File& libraryRoot)
    {
        return libraryRoot.getChildFile ("window-state.txt").loadFileAsString().trim();
    }

    /** Full screen and back: the window's own answer to keys that came before,
        since it handles them in order. */
    bool toggleFullScreenAndWait (RunningApplication& app, bool toFullScreen)
    {
        const auto window = app.getMainWindow();
        // F11 toggles, so the caller must know the present state and have given the window the
        // keyboard. On the way back this waits only until the geometry differs from the whole
        // screen, which can be before the old bounds are reached; a test that needs those waits
        // for them itself.
        return app.keys ({"F11"}) &&
               eventually ([&] { return (app.geometry (window) == wholeScreen) == toFullScreen; });
    }

    // An empty exit means the program was still running when the wait ended. The ASSERT leaves
    // only this helper, before the empty value is read, and the calling test goes on. A crash
    // shows as a signal other than 0, an orderly failure as an exit code other than 0.
    static void expectEndedInOrder (std::optional<platform::ChildProgram::Exit> exit)
    {
        ASSERT_TRUE (exit.has_value()) << "the application did not end";
        EXPECT_EQ (exit->signal, 0);
        EXPECT_EQ (exit->exitCode, 0);
    }

    // Filled by SetUp and set whenever a test body runs.
    std::optional<test::TestDisplay> display;
    // Outlives the RunningApplication objects, which are locals of the test bodies, so the folder
    // is still there while a program is being ended.
    test::TemporaryFolder folder;
};

// Bool() yields false and true, so each test runs as ".../bare" and ".../managed". Without the
// naming function the suffixes would be the bare indices 0 and 1.
INSTANTIATE_TEST_SUITE_P (Displays, AppWindow, ::testing::Bool(),
                          [] (const auto& info) { return info.param ? "managed" : "bare"; });

// Neither a library nor a window state is written first, so the window has no saved place to
// return to.
TEST_P (AppWindow, aFirstStartOpensMaximisedWithItsTitle)
{
    RunningApplication app (*display, root());
    ASSERT_TRUE (app.start());
    const auto window = app.getMainWindow();

    // xprop prints text properties in quotes, so matching them too rules out a longer title. The
    // title and the class differ in the case of one letter and the comparison is case-sensitive.
    EXPECT_TRUE (app.property (window, "WM_NAME").contains ("\"TarnWick\""));
    EXPECT_TRUE (app.property (window, "WM_CLASS").contains ("\"Tarnwick\""));
    // The property is an array of 32-bit numbers that begins with an icon's width and height. The
    // format makes xprop print just those two, as " = 256 x 256", instead of the whole image.
    const auto icon = test::runOnDisplay (
        display->name, {"xprop", "-id", window, "-f", "_NET_WM_ICON", "32c", " = $0 x $1", "_NET_WM_ICON"});
    EXPECT_TRUE (icon.value_or (juce::String()).contains ("256 x 256")) << "the icon, scaled";

    // Maximising is a request that a window manager carries out. On the bare display the window
    // keeps its first size, centred: (1600 − 1180) / 2 = 210 and (1000 − 760) / 2 = 120.
    if (managed())
        EXPECT_TRUE (
            eventually ([&] { return app.property (window, "_NET_WM_STATE").contains ("MAXIMIZED_VERT"); }));
    else
        EXPECT_EQ (app.geometry (window), juce::Rectangle<int> (210, 120, 1180, 760))
            << "centred at its first size; nobody maximises it";

    expectEndedInOrder (app.quit());
}

TEST_P (AppWindow, cannotBeMadeSmallerThanThePanelsShownNeed)
{
    struct Case
    {
        bool notes, equaliser, keyboard;
        int minimumWidth, minimumHeight;
    };
    // The expected limits add up. Notes with the keyboard need 230 more in width and 85 more in
    // height than the bare window, the equaliser 181 more in height; together that is 850 + 230 =
    // 1080 by 520 + 85 + 181 = 786.
    const Case cases[] = {
        {false, false, false, 850, 520},
        {true, false, true, 1080, 605},
        {false, true, false, 850, 701},
        {true, true, true, 1080, 786},
    };

    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.minimumWidth) + " x " + juce::String (c.minimumHeight));
        // A folder for each case, "Library0" to "Library3", so the panels and window state one run
        // saves do not reach the next.
        const auto libraryRoot = root ("Library" + juce::String (index++));
        writeLibrary (libraryRoot,
                      [&] (LibraryDocument& document)
                      {
                          document.notesPanelVisible = c.notes;
                          document.eqPanelVisible = c.equaliser;
                          document.keyboardVisible = c.keyboard;
                      });
        // Larger than the greatest minimum in the table, 1080 x 786, so the limits do not have to
        // stretch the window as it opens, and the shrinking below changes its size in every case.
        writeWindowState (libraryRoot, {300, 100, 1100, 800});

        RunningApplication app (*display, libraryRoot);
        ASSERT_TRUE (app.start());
        const auto window = app.getMainWindow();
        // The limits hold for the window's own area, menu bar and content, with
        // any window manager's frame around it.
        const juce::Point<int> minimum (c.minimumWidth, c.minimumHeight);
        // The hint is optional: while the window has none, the comparison is false and the wait
        // goes on.
        ASSERT_TRUE (eventually ([&] { return app.minimumSizeHint (window) == minimum; }))
            << "hint " << app.minimumSizeHint (window).value_or (juce::Point<int>()).toString();
        // Hints written over without the limits (as the framework's own moves
        // do) get them back.
        ASSERT_TRUE (
            test::runOnDisplay (display->name, {"xprop", "-id", window, "-remove", "WM_NORMAL_HINTS"}));
        ASSERT_TRUE (eventually ([&] { return app.minimumSizeHint (window) == minimum; }))
            << "hint " << app.minimumSizeHint (window).value_or (juce::Point<int>()).toString();

        if (managed())
        {
            // The window manager keeps a request for less to the hints.
            const auto before = app.geometry (window);
            // 300 x 200 is below the minimum in both directions, so width and height must both be
            // held back. The bare display is left out because size hints are only advice to a
            // window manager and nothing there enforces them.
            test::runOnDisplay (display->name, {"xdotool", "windowsize", window, "300", "200"});
            ASSERT_TRUE (eventually ([&] { return app.geometry (window) != before; }));
            EXPECT_EQ (app.geometry (window).getWidth(), c.minimumWidth);
            EXPECT_EQ (app.geometry (window).getHeight(), c.minimumHeight);
        }

        expectEndedInOrder (app.quit());
    }
}

TEST_P (AppWindow, marginAndMenuBarShowTheThemeFromTheStart)
{
    // The theme is switched in the test program as well, to learn the expected colour, and that
    // setting is shared by the whole process. The restorer keeps it from leaking into later tests.
    test::SchemeRestorer restoreScheme;

    for (bool dark : {false, true})
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        const auto libraryRoot = root (dark ? "Dark" : "Light");
        writeLibrary (libraryRoot, [&] (LibraryDocument& document) { document.darkMode = dark; });
        writeWindowState (libraryRoot, savedBounds);

        RunningApplication app (*display, libraryRoot);
        ASSERT_TRUE (app.start());
        const auto window = app.getMainWindow();

        Theme::setDark (dark);
        const auto windowColour = Theme::window();
        const auto area = app.geometry (window);
        // Four pixels in from the left edge and four below the menu bar, where only the window's
        // background shows. With the window at 300, 200 this is the screen point 304, 228.
        const auto margin = area.getPosition() + juce::Point<int> (4, menuBarHeight + 4);
        juce::Image screen;
        EXPECT_TRUE (eventually (
            [&]
            {
                // Assigned inside the wait on purpose: once the wait succeeds, screen holds the
                // very picture that matched, and the menu bar check and the saved image below use
                // it.
                screen = app.screenshot();
                return screen.isValid() &&
                       test::near (screen.getPixelAt (margin.x, margin.y), windowColour, 3);
            }))
            << "margin colour "
            << (screen.isValid() ? screen.getPixelAt (margin.x, margin.y).toString() : "none");

        // Near the right end of the bar, at half its height, clear of the menu names, which are
        // laid out from the left.
        const auto menuBar =
            screen.getPixelAt (area.getX() + area.getWidth() - 20, area.getY() + menuBarHeight / 2);
        // The bar's exact colour is not fixed here, only its side: darker than half brightness
        // exactly when the theme is dark.
        EXPECT_EQ (menuBar.getPerceivedBrightness() < 0.5f, dark) << menuBar.toString();

        test::saveArtefact (screen.getClippedImage (area),
                            managed() ? "main-window-managed" : "main-window-bare");
        expectEndedInOrder (app.quit());
    }
}

TEST_P (AppWindow, keepsItsPlaceAfterAMoveAndQuit)
{
    const auto libraryRoot = root();
    writeWindowState (libraryRoot, savedBounds);

    {
        RunningApplication app (*display, libraryRoot);
        ASSERT_TRUE (app.start());
        const auto window = app.getMainWindow();
        // A busy window manager may frame the window at another size first.
        EXPECT_TRUE (eventually ([&] { return app.geometry (window).getWidth() == 1100; }, 3000))
            << app.geometry (window).toString();
        EXPECT_EQ (app.geometry (window).getHeight(), 700);
        if (!managed())
        {
            // With no frame and no window manager the place must match to the pixel.
            EXPECT_EQ (app.geometry (window), savedBounds);
        }

        // --sync returns only after the window has moved, so the keys that follow come after the
        // move.
        test::runOnDisplay (display->name, {"xdotool", "windowmove", "--sync", window, "400", "300"});
        ASSERT_TRUE (app.focus (window));
        // Going to full screen and back serves two ends: the window has handled the move before
        // the quit, and the saved place must be the moved one rather than the full-screen one.
        ASSERT_TRUE (toggleFullScreenAndWait (app, true));
        ASSERT_TRUE (toggleFullScreenAndWait (app, false));
        expectEndedInOrder (app.quit());
    }

    // The framework adds the frame's size after the bounds when a window manager draws one.
    const auto state = juce::StringArray::fromTokens (windowState (libraryRoot), " ", "");
    ASSERT_GE (state.size(), 4) << windowState (libraryRoot);
    EXPECT_EQ (state[2] + " " + state[3], "1100 700");
    if (managed())
    {
        // The window manager puts the frame where it was asked to; the state is
        // the window's area inside it.
        EXPECT_NEAR (state[0].getIntValue(), 400, 10);
        // The vertical tolerance is wider because the title bar lies above the window's area and
        // pushes it down, while at the side there is only the frame's border.
        EXPECT_NEAR (state[1].getIntValue(), 300, 40);
    }
    else
    {
        EXPECT_EQ (windowState (libraryRoot), "400 300 1100 700");

        // A second run on the same folder shows that the saved text is also read back, not just
        // written well.
        RunningApplication again (*display, libraryRoot);
        ASSERT_TRUE (again.start());
        EXPECT_EQ (again.geometry (again.getMainWindow()), juce::Rectangle<int> (400, 300, 1100, 700));
        expectEndedInOrder (again.quit());
    }
}

TEST_P (AppWindow, aWindowMaximisedFromItsTitleBarIsRememberedWithItsNormalSize)
{
    if (!managed())
        GTEST_SKIP() << "only a window manager maximises from the title bar";

    const auto libraryRoot = root();
    writeWindowState (libraryRoot, savedBounds);

    {
        RunningApplication app (*display, libraryRoot);
        ASSERT_TRUE (app.start());
        const auto window = app.getMainWindow();
        ASSERT_TRUE (eventually ([&] { return app.geometry (window).getWidth() == 1100; }))
            << app.geometry (window).toString();
        // Taken only after the width has settled at 1100, since the position of the double click
        // is worked out from it.
        const auto normal = app.geometry (window);

        // A double click on the title bar, just above the window's own area.
        // (xdotool's --sync waits many seconds when the pointer is there already.)
        const auto x = juce::String (normal.getCentreX()), y = juce::String (normal.getY() - 8);
        // One xdotool call does it all, so the gap between the clicks is its own 80 ms and not the
        // start of another process. The short sleep lets the pointer arrive on the title bar
        // before the first click.
        ASSERT_TRUE (test::runOnDisplay (display->name, {"xdotool", "mousemove", x, y, "sleep", "0.2", "click",
                                                         "--repeat", "2", "--delay", "80", "1"}));
        ASSERT_TRUE (eventually ([&]
                                 { return app.property (window, "_NET_WM_STATE").contains ("MAXIMIZED_VERT"); }));
        // The state property and the window's size change separately. Waiting for the size as well
        // means the quit comes when the window really is larger than its normal size.
        ASSERT_TRUE (eventually ([&] { return app.geometry (window).getWidth() > 1100; }));
        expectEndedInOrder (app.quit());
    }

    const auto state = juce::StringArray::fromTokens (windowState (libraryRoot), " ", "");
    // A maximised window's state starts with "fs", which moves the numbers along by one: x and y
    // are at 1 and 2, width and height at 3 and 4.
    ASSERT_GE (state.size(), 5) << windowState (libraryRoot);
    EXPECT_EQ (state[0], "fs") << windowState (libraryRoot);
    EXPECT_EQ (state[3] + " " + state[4], "1100 700") << "the normal size, not the maximised one";

    RunningApplication again (*display, libraryRoot);
    ASSERT_TRUE (again.start());
    const auto window = again.getMainWindow();
    EXPECT_TRUE (
        eventually ([&] { return again.property (window, "_NET_WM_STATE").contains ("MAXIMIZED_VERT"); }));
    EXPECT_LE (again.geometry (window).getBottom(), wholeScreen.getBottom()) << "nothing hangs off the screen";
    expectEndedInOrder (again.quit());
    // This run began maximised and ended so. The width must still be 1100, or the normal size
    // would be lost after one more start.
    EXPECT_EQ (juce::StringArray::fromTokens (windowState (libraryRoot), " ", "")[3], "1100")
        << windowState (libraryRoot);
}

TEST_P (AppWindow, fullScreenCoversTheScreenAndIsNotRemembered)
{
    const auto libraryRoot = root();
    writeWindowState (libraryRoot, savedBounds);

    RunningApplication app (*display, libraryRoot);
    ASSERT_TRUE (app.start());
    const auto window = app.getMainWindow();
    const auto before = app.geometry (window);
    ASSERT_TRUE (app.focus (window));

    ASSERT_TRUE (toggleFullScreenAndWait (app, true));
    if (managed())
    {
        EXPECT_TRUE (app.property (window, "_NET_WM_STATE").contains ("_NET_WM_STATE_FULLSCREEN"))
            << "the window manager was asked to drop the title bar";
    }

    ASSERT_TRUE (toggleFullScreenAndWait (app, false));
    // The toggle returns as soon as the window is no longer the whole screen, so the old bounds
    // may need a moment longer.
    EXPECT_TRUE (eventually ([&] { return app.geometry (window) == before; }));
    EXPECT_FALSE (app.property (window, "_NET_WM_STATE").contains ("FULLSCREEN"));

    // Quitting in full screen ends in order and keeps the state of the run before.
    ASSERT_TRUE (toggleFullScreenAndWait (app, true));
    expectEndedInOrder (app.quit());
    // Exactly the text written before the start, on both displays: no "fs", and no frame size
    // added by a window manager.
    EXPECT_EQ (windowState (libraryRoot), "300 200 1100 700");
}

TEST_P (AppWindow, escapeLeavesFullScreenWhenNothingElseTakesIt)
{
    const auto libraryRoot = root();
    writeWindowState (libraryRoot, savedBounds);

    RunningApplication app (*display, libraryRoot);
    ASSERT_TRUE (app.start());
    const auto window = app.getMainWindow();
    const auto before = app.geometry (window);
    ASSERT_TRUE (app.focus (window));

    ASSERT_TRUE (toggleFullScreenAndWait (app, true));
    // The hint on how to leave shows at the top centre, and goes after two seconds.
    const juce::Rectangle<int> hintArea{500, 20, 600, 50};
    const auto withHint = app.screenshot();
    // The 600 ms on top leave time for the hint to go and the window to repaint before the second
    // picture.
    juce::Thread::sleep (FullScreenHint::shownMilliseconds + 600);
    const auto withoutHint = app.screenshot();
    ASSERT_TRUE (withHint.isValid() && withoutHint.isValid());
    int differing = 0;
    for (int y = hintArea.getY(); y < hintArea.getBottom(); ++y)
        for (int x = hintArea.getX(); x < hintArea.getRight(); ++x)
            differing += withHint.getPixelAt (x, y) != withoutHint.getPixelAt (x, y) ? 1 : 0;
    // The area has 600 x 50 = 30000 pixels. Asking for more than 200 changed ones keeps a few
    // stray pixels from passing as a hint.
    EXPECT_GT (differing, 200) << "no hint came and went";
    test::saveArtefact (withHint.getClippedImage (hintArea.expanded (0, 20)),
                        managed() ? "full-screen-hint-managed" : "full-screen-hint-bare");

    ASSERT_TRUE (app.keys ({"Escape"}));
    EXPECT_TRUE (eventually ([&] { return app.geometry (window) == before; }))
        << app.geometry (window).toString();
    expectEndedInOrder (app.quit());
}

// The framework dispatches X events only when its socket turns readable; events
// read into Xlib's queue by its own timers' round trips used to wait there, and a
// right-click after a sheet or a menu opened nothing.
TEST_P (AppWindow, rightClickMenusKeepOpeningAfterSheetsMenusAndCallOuts)
{
    const auto libraryRoot = root();
    const Track track (juce::Uuid(), "Sixty.wav", "Sixty", {}, {}, std::nullopt, 60.0);
    ASSERT_TRUE (test::writeTone (libraryRoot.getChildFile ("Media").getChildFile (track.fileName), 60.0));
    writeLibrary (libraryRoot, [&] (LibraryDocument& document) { document.tracks.push_back (track); });
    writeWindowState (libraryRoot, savedBounds);

    RunningApplication app (*display, libraryRoot);
    ASSERT_TRUE (app.start());
    const auto window = app.getMainWindow();
    ASSERT_TRUE (app.focus (window));
    // A fixed point on the screen over the track's row, worked out once: with the window at 300,
    // 200 it is 415, 296. The window must not move during the rounds.
    const auto row = app.geometry (window).getPosition() + juce::Point<int> (115, 96);

    const auto menus = [&] { return app.countWindows ("^menu$"); };
    // A menu that the framework makes and dismisses at once is no menu: it must
    // still be there a moment after it showed.
    const auto rightClickOpensAMenu = [&]
    {
        if (!test::runOnDisplay (display->name, {"xdotool", "mousemove", juce::String (row.x),
                                                 juce::String (row.y), "click", "3"}))
            return false;
        // Exactly one, not at least one: a menu left over from the round before would otherwise
        // hide that this click opened nothing.
        if (!eventually ([&] { return menus() == 1; }, 5000))
            return false;
        juce::Thread::sleep (300);
        return menus() == 1;
    };
    const auto menuWindow = [&] { return app.findWindow ("^menu$"); };
    const auto noMenu = [&] { return eventually ([&] { return menus() == 0; }, 5000); };

    // The track menu: the swatch row at the top, "Edit Info…" the third item.
    const juce::Point<int> firstSwatch{23, 16}, editInfo{60, 75};
    constexpr int swatchPitch = 22;

    // Twenty rounds take each of the four ways of closing a menu five times, in turn, so each way
    // is also followed by a right-click.
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        ASSERT_TRUE (rightClickOpensAMenu()) << "no menu after the right-click";
        // Read again in each round, because the clicks below are offsets from the menu's own
        // corner.
        const auto menu = app.geometry (menuWindow()).getPosition();
        switch (round % 4)
        {
            case 0: // a menu dismissed with Escape
                ASSERT_TRUE (app.keys ({"Escape"}));
                break;
            case 1: // a colour picked from the swatch row
                // The rounds that come here are 1, 5, 9, 13 and 17, so round % 8 is 1 or 5 in turn
                // and the offset 44 or 132 pixels. The colour therefore changes each time instead
                // of being set to what it already is.
                ASSERT_TRUE (app.click (menu + firstSwatch + juce::Point<int> (swatchPitch * (1 + round % 8), 0)));
                break;
            case 2: // a sheet with text fields, shown and cancelled
                ASSERT_TRUE (app.click (menu + editInfo));
                // The menu has to be gone and the sheet up before Escape is sent, so that the key
                // cancels the sheet and not the menu.
                ASSERT_TRUE (noMenu());
                juce::Thread::sleep (500);
                ASSERT_TRUE (app.keys ({"Escape"}));
                break;
            default: // the shortcut sheet's call-out box, shown and closed
                ASSERT_TRUE (app.keys ({"Escape"}));
                ASSERT_TRUE (noMenu());
                // "question" is the X name of the "?" key.
                ASSERT_TRUE (app.keys ({"question"}));
                juce::Thread::sleep (500);
                ASSERT_TRUE (app.keys ({"Escape"}));
                break;
        }
        ASSERT_TRUE (noMenu());
        juce::Thread::sleep (300);
    }
    // The last round ended with the call-out box, so this is the right-click that follows it.
    ASSERT_TRUE (rightClickOpensAMenu()) << "no menu after the last round";
    ASSERT_TRUE (app.keys ({"Escape"}));
    expectEndedInOrder (app.quit());
}

TEST_P (AppWindow, helpMenuOpensOneAboutWindowWhoseLicencesCloseWithEscape)
{
    const auto libraryRoot = root();
    writeWindowState (libraryRoot, savedBounds);

    RunningApplication app (*display, libraryRoot);
    ASSERT_TRUE (app.start());
    const auto window = app.getMainWindow();
    const auto area = app.geometry (window);

    // The menu bar lays its names out one after another, each its text's width
    // plus the bar's height, in the program's menu-bar font.
    TarnwickLookAndFeel lookAndFeel;
    juce::MenuBarComponent bar;
    bar.setSize (area.getWidth(), menuBarHeight);
    auto itemWidth = [&] (int index, const juce::String& name)
    { return lookAndFeel.getMenuBarItemWidth (bar, index, name); };
    // The centre of the third name: the full widths of the two before it and half its own. The
    // widths come from the program's own look and feel, so they follow its font.
    const auto helpCentre = itemWidth (0, "View") + itemWidth (1, "Playback") + itemWidth (2, "Help") / 2;

    // Its one item lies just below the bar. On a busy machine the menu can
    // open after the click meant for its item: the clicks go again, after an
    // Escape for a menu left open, until the About window shows.
    ASSERT_TRUE (eventually (
        [&]
        {
            app.keys ({"Escape"});
            app.click (area.getPosition() + juce::Point<int> (helpCentre, menuBarHeight / 2));
            juce::Thread::sleep (300);
            app.click (area.getPosition() + juce::Point<int> (helpCentre + 20, menuBarHeight + 14));
            return eventually ([&] { return app.findWindow ("^About TarnWick$").isNotEmpty(); }, 5000);
        },
        40000));
    const auto about = app.findWindow ("^About TarnWick$");
    EXPECT_TRUE (eventually ([&] { return app.geometry (about).getWidth() == 380; }));
    // The height grows by 34 for each acknowledgement, so a longer list needs no change here;
    // three of them, for example, would give 293 + 102 − 36 = 359.
    EXPECT_EQ (app.geometry (about).getHeight(), 293 + 34 * (int)AboutView::acknowledgements().size() - 36)
        << "no update switch: 36 pixels lower";
    const auto aboutArea = app.geometry (about);

    // The first acknowledgement opens its licence; Escape closes it.
    ASSERT_TRUE (app.click (aboutArea.getPosition() + juce::Point<int> (100, 203 + 22 + 13)));
    ASSERT_TRUE (eventually ([&] { return app.findWindow ("^Rubber Band Library$").isNotEmpty(); }));
    const auto licence = app.findWindow ("^Rubber Band Library$");
    EXPECT_TRUE (eventually (
        [&]
        {
            const auto area = app.geometry (licence);
            return area.getWidth() == 560 && area.getHeight() == 460;
        }))
        << "the sheet's own size, " << app.geometry (licence).toString();
    // Escape goes to the window with the keyboard, so the licence must have it first.
    ASSERT_TRUE (app.focus (licence));
    ASSERT_TRUE (app.keys ({"Escape"}));
    EXPECT_TRUE (eventually ([&] { return app.findWindow ("^Rubber Band Library$").isEmpty(); }));

    // A licence still open when the session ends closes with the program.
    ASSERT_TRUE (app.click (aboutArea.getPosition() + juce::Point<int> (100, 203 + 22 + 13)));
    ASSERT_TRUE (eventually ([&] { return app.findWindow ("^Rubber Band Library$").isNotEmpty(); }));
    // The loop above may have chosen the menu item more than once; there must still be just one
    // About window.
    EXPECT_EQ (app.countWindows ("^About TarnWick$"), 1);
    expectEndedInOrder (app.quit());
}

TEST_P (AppWindow, arrowKeysSeekAPausedTrackAndTheQuitKeepsThePosition)
{
    const auto libraryRoot = root();
    const Track track (juce::Uuid(), "Sixty.wav", "Sixty", {}, {}, std::nullopt, 60.0);
    ASSERT_TRUE (test::writeTone (libraryRoot.getChildFile ("Media").getChildFile (track.fileName), 60.0));
    writeLibrary (libraryRoot,
                  [&] (LibraryDocument& document)
                  {
                      document.tracks.push_back (track);
                      // Selected in the saved library, so the keys have a track to act on from the
                      // start, without a click in the list.
                      document.selectedTrackID = track.id;
                  });
    writeWindowState (libraryRoot, savedBounds);

    RunningApplication app (*display, libraryRoot);
    ASSERT_TRUE (app.start());
    ASSERT_TRUE (app.focus (app.getMainWindow()));
    ASSERT_TRUE (app.keys ({"Right", "Right", "shift+Right"}));
    // Keys are handled in order, so once the window is full screen the three seeks before F11 are
    // done and the quit cannot overtake them.
    ASSERT_TRUE (toggleFullScreenAndWait (app, true));
    expectEndedInOrder (app.quit());

    // Opened only after the program has ended, so the two never work on the folder at once. The
    // track found belongs to the store and is valid only as long as the store is.
    LibraryStore store (test::storeOptionsFor (libraryRoot));
    const auto* saved = store.findTrack (track.id);
    ASSERT_NE (saved, nullptr);
    // The three key presses together move 11 seconds. The narrow tolerance also shows that the
    // track stayed paused: playing, it would have run on during the toggle and the quit.
    EXPECT_NEAR (saved->lastPosition, 11.0, 0.05);
}

TEST_P (AppWindow, aSecondLaunchHandsItsFilesToTheRunningOneAndEnds)
{
    const auto libraryRoot = root();
    writeWindowState (libraryRoot, savedBounds);
    // The space in the name shows that a path arrives whole; the second argument is a folder,
    // whose file must be found too.
    const auto spaced = folder.child ("Takes").getChildFile ("a b.wav");
    const auto takes = folder.child ("More takes");
    ASSERT_TRUE (test::writeTone (spaced, 1.0));
    ASSERT_TRUE (test::writeTone (takes.getChildFile ("one.wav"), 1.0));

    RunningApplication app (*display, libraryRoot);
    ASSERT_TRUE (app.start());

    platform::ChildProgram second;
    // Started with the first program's environment, so that it looks for a running one in the same
    // place.
    ASSERT_TRUE (second.start ({TARNWICK_APPLICATION_PATH, spaced.getFullPathName(), takes.getFullPathName()},
                               app.environment()));
    const auto exit = second.waitForExit (20000);
    ASSERT_TRUE (exit.has_value()) << "the second launch kept running";
    EXPECT_EQ (exit->exitCode, 0);

    EXPECT_TRUE (app.getProgram().isRunning());
    EXPECT_EQ (app.countWindows ("^TarnWick$"), 1) << "the second launch opened no window";

    // The running one offers them for import; Return adds them, as the sheet's
    // first field has the keyboard.
    ASSERT_TRUE (app.focus (app.getMainWindow()));
    // Read straight from the file: a store of our own would tidy the folder
    // the running program writes to.
    auto titles = [&]
    {
        juce::StringArray found;
        // A file that is missing or cannot be parsed gives an empty value without a "tracks"
        // array. The list is then empty and the wait below simply tries again.
        const auto library = juce::JSON::parse (libraryRoot.getChildFile ("library.json"));
        if (auto* tracks = library["tracks"].getArray())
            for (const auto& track : *tracks)
                found.add (track["title"].toString());
        return found;
    };
    ASSERT_TRUE (eventually (
        [&]
        {
            app.keys ({"Return"});
            return titles().size() == 2;
        }))
        << "the import sheet never offered the files";
    // The order counts as well: the file given first, then the one from the folder, each titled
    // with its name without the extension.
    EXPECT_EQ (titles(), juce::StringArray ("a b", "one"));
    expectEndedInOrder (app.quit());
}
TEST_P (AppWindow, quittingWhileRecordingKeepsTheRecordingForTheNextStart)
{
    const auto soundServer = juce::SystemStats::getEnvironmentVariable ("PULSE_SERVER", {});
    if (soundServer.isEmpty())
        GTEST_SKIP() << "no test sound server (scripts/test-services starts one)";

    const auto libraryRoot = root();
    writeWindowState (libraryRoot, savedBounds);
    const auto tone = folder.child ("tone.wav");
    ASSERT_TRUE (test::writeTone (tone, 2.0));

    // Looks only at the folder itself, not below it, and gives an empty list when there is no WAV
    // file.
    auto recordings = [] (const juce::File& inFolder)
    {
        juce::Array<juce::File> found;
        for (const auto& entry :
             juce::RangedDirectoryIterator (inFolder, false, "*.wav", juce::File::findFiles))
            found.add (entry.getFile());
        return found;
    };

    // The runtime folder both runs share, where the recording waits in between.
    const auto runtime = folder.child ("Runtime");
    runtime.createDirectory();
    {
        RunningApplication app (*display, libraryRoot, runtime);
        ASSERT_TRUE (app.start());
        ASSERT_TRUE (app.focus (app.getMainWindow()));
        ASSERT_TRUE (app.keys ({"ctrl+r"}));
        // The file appears when recording starts, so exactly one shows that Ctrl+R was taken and
        // did not start a second.
        ASSERT_TRUE (eventually ([&] { return recordings (app.temporaryFolder()).size() == 1; }))
            << "Ctrl+R started no recording";

        // Something to hear while it records: the default playback device is what it records.
        juce::ChildProcess play;
        ASSERT_TRUE (play.start ({"paplay", "--server=" + soundServer, tone.getFullPathName()}));
        const auto recording = recordings (app.temporaryFolder())[0];
        // The file must grow well past a header of a few dozen bytes, which shows that sound is
        // being written and not only that a file was made.
        EXPECT_TRUE (eventually ([&] { return recording.getSize() > 100000; })) << "it heard nothing";
        // No key stops the recording first: the quit itself has to finish it.
        expectEndedInOrder (app.quit());
        play.waitForProcessToFinish (10000);

        const auto kept = recordings (app.temporaryFolder());
        // Must stop the test here when the count is wrong, as the next line reads the first entry.
        ASSERT_EQ (kept.size(), 1) << "the recording is kept, not discarded";
        EXPECT_TRUE (isDatedRecordingName (kept[0].getFileName())) << kept[0].getFileName();
    }

    // The next start offers it in the import sheet; Return adds it.
    RunningApplication next (*display, libraryRoot, runtime);
    ASSERT_TRUE (next.start());
    ASSERT_TRUE (next.focus (next.getMainWindow()));
    const auto library = libraryRoot.getChildFile ("library.json");
    EXPECT_TRUE (eventually (
        [&]
        {
            // Pressed on each try, because the moment the sheet appears is not known.
            next.keys ({"Return"});
            const auto tracks = juce::JSON::parse (library)["tracks"];
            return tracks.isArray() && tracks.size() == 1;
        }))
        << "the recording was not offered";
    expectEndedInOrder (next.quit());
}
} // namespace
} // namespace tarnwick
