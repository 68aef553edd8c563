#pragma once

#include "model/OperationsFixture.h"
#include "sidebar/SheetBase.h"
#include "ui/Rendering.h"
#include "ui/TarnwickLookAndFeel.h"

#include <cstdlib>

namespace tarnwick::test
{
/** Points the framework at the test display that a window manager runs
    (TARNWICK_TEST_WM_DISPLAY): the framework's windows need the manager's atoms.
    False when there is none. Call it first in a test, before anything opens the
    display in this process. */
inline bool useManagedTestDisplay()
{
    const auto* display = std::getenv ("TARNWICK_TEST_WM_DISPLAY");
    if (display == nullptr || *display == 0)
        return false;
    ::setenv ("DISPLAY", display, 1);
    return true;
}

/** A model on a store of its own in a private folder, ready for sheets, and
    the application's look-and-feel for what they render. */
class SheetFixture : public OperationsFixture
{
protected:
    void SetUp() override
    {
        // Fixed before the fixture points the temporary folder at its own.
        artefactFolder();
        OperationsFixture::SetUp();
        makeModel (makeStore());
    }

    /** Renders the sheet at its width and preferred height in the look of the
        application, and keeps the image as an artefact. */
    juce::Image renderSheet (SheetBase& sheet, const juce::String& artefactName)
    {
        lookAndFeel.applyThemeColours();
        sheet.setLookAndFeel (&lookAndFeel);
        auto image = render (sheet, sheet.getSheetWidth(), sheet.preferredHeight());
        sheet.setLookAndFeel (nullptr);
        saveArtefact (image, artefactName);
        return image;
    }

    /** An offered row for a file that need not exist. */
    static AddedFile offeredRow (const juce::String& path, const juce::String& title = {},
                                 double duration = 0.0)
    {
        AddedFile row;
        row.path = path;
        row.title = title;
        row.duration = duration;
        return row;
    }

    Lick noteOn (const juce::Uuid& trackId, const juce::String& name, std::vector<juce::String> tags)
    {
        Lick note;
        note.name = name;
        note.a = 1.0;
        note.b = 2.0;
        note.tags = std::move (tags);
        model->store->updateTrack (trackId, [&note] (Track& track) { track.licks.push_back (note); });
        return note;
    }

    static void deliverPostedMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }

    SchemeRestorer schemeRestorer;
    TarnwickLookAndFeel lookAndFeel;
};
} // namespace tarnwick::test
