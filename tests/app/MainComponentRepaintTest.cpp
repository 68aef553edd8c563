/*
 * Measures which parts of the main component are repainted after a change to the model. A recorder
 * installed as the component's cached image receives the repaint requests that its panels pass up.
 * repaintedBy clears the record, makes the change, delivers the change messages and returns the
 * areas. The tests compare these with the bounds of panels, all converted to the main component's
 * coordinates.
 */
#include "app/MainComponentFixture.h"
#include "sidebar/SidebarRow.h"

namespace tarnwick::test
{
/** Gathers every area the main component is asked to repaint, from any panel
    below it, in the component's coordinates. */
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder (juce::Component& c) : component (c) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        // Returning true, here and in invalidate, lets JUCE carry on with its usual repainting;
        // false would end the request at this component.
        areas.add (component.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }
    void releaseResources() override {}

    juce::Component& component;
    // A RectangleList keeps its rectangles free of overlaps, so adding up their areas counts no
    // pixel twice.
    juce::RectangleList<int> areas;
};

class MainComponentRepaints : public MainComponentFixture
{
protected:
    void SetUp() override
    {
        MainComponentFixture::SetUp();
        component->setSize (1180, 760);
        // JUCE drops repaint requests of a component that is not visible, so without this the
        // recorder would stay empty.
        component->setVisible (true);
        recorder = new RepaintRecorder (*component);
        component->setCachedComponentImage (recorder); // the component owns it
    }

    void TearDown() override
    {
        // Destroys the recorder while the component it refers to still exists; the recorder
        // pointer must not be used after this.
        component->setCachedComponentImage (nullptr);
        MainComponentFixture::TearDown();
    }

    /** What the change repaints once its change messages are delivered. */
    template <typename Change> juce::RectangleList<int> repaintedBy (Change&& change)
    {
        // Delivers what is still pending from earlier steps first, so its repaints are cleared and
        // not blamed on the change.
        deliverChanges();
        recorder->areas.clear();
        change();
        deliverChanges();
        return recorder->areas;
    }

    juce::Rectangle<int> controlBarArea()
    {
        auto& bar = component->getWaveformPanel().getControlBar();
        return component->getLocalArea (&bar, bar.getLocalBounds());
    }

    RepaintRecorder* recorder = nullptr;
};

TEST_F (MainComponentRepaints, aChangeThatChangesNothingRepaintsNothing)
{
    m().setVolume (0.4);
    EXPECT_TRUE (repaintedBy ([this] { m().setVolume (0.4); }).isEmpty()) << "the same volume again";
    EXPECT_TRUE (repaintedBy ([this] { m().sendChangeMessage(); }).isEmpty()) << "a bare change message";
}

TEST_F (MainComponentRepaints, playbackSettingsRepaintOnlyTheControlBar)
{
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"volume", [this] { m().setVolume (0.25); }},
        {"speed", [this] { m().setSpeed (0.75); }},
        {"pitch", [this] { m().setSemitones (-2); }},
    };

    for (const auto& [name, change] : changes)
    {
        const auto areas = repaintedBy (change);
        EXPECT_FALSE (areas.isEmpty()) << name;
        // getBounds() encloses all areas, so a single strip outside the bar is enough to fail.
        EXPECT_TRUE (controlBarArea().contains (areas.getBounds()))
            << name << ": " << areas.getBounds().toString();
    }
}

TEST_F (MainComponentRepaints, aSeekRepaintsStripsOfTheWaveformAndTheReadout)
{
    const auto areas = repaintedBy ([this] { m().seek (30.0); });
    auto& panel = component->getWaveformPanel();
    EXPECT_TRUE (component->getLocalArea (&panel, panel.getLocalBounds()).contains (areas.getBounds()));

    double area = 0.0;
    for (const auto& r : areas)
        area += (double)r.getWidth() * r.getHeight();
    // A tenth of 1180 × 760 is 89,680 pixels, far less than a repaint of the whole waveform would
    // be expected to need.
    EXPECT_LT (area, 0.1 * component->getWidth() * component->getHeight());
}
TEST_F (MainComponentRepaints, aSearchThatStillMatchesNothingRepaintsTheHintThatQuotesIt)
{
    auto& viewport = component->getSidebar().getViewport();
    const auto listArea = component->getLocalArea (&viewport, viewport.getLocalBounds());

    // Brings up the hint first, so the next search changes its text but not the empty list.
    repaintedBy ([this] { m().setTrackSearchText ("zz"); });
    ASSERT_TRUE (component->getSidebar().showsEmptyHint());
    EXPECT_TRUE (repaintedBy ([this] { m().setTrackSearchText ("zzq"); }).intersects (listArea))
        << "the hint still quoted the text before";
}

TEST_F (MainComponentRepaints, aNoteOrALoopRepaintsItsStretchOfTheWaveformAndItsTrackRowAlone)
{
    auto& canvas = component->getWaveformPanel().getCanvas();
    auto& sidebar = component->getSidebar();
    const auto canvasArea = component->getLocalArea (&canvas, canvas.getLocalBounds());
    const auto sidebarArea = component->getLocalArea (&sidebar, sidebar.getLocalBounds());
    // Keeps the limit of a quarter below at 100 pixels or more.
    ASSERT_GT (canvasArea.getWidth(), 400);

    struct Change
    {
        const char* name;
        std::function<void()> make;
        bool showsInTheTrackRow;
    };
    // The entries run in order on one model: the last one turns off the loop drawn before it. The
    // note covers 4 s and the loop 6 s of the 60 s track, a fifteenth and a tenth.
    const Change changes[] = {
        {"a note added",
         [this]
         {
             const Lick added{juce::Uuid(), "Added", 40.0, 44.0, 2, {}};
             m().store->updateTrack (track.id, [&added] (Track& t) { t.licks.push_back (added); });
         },
         true},
        {"a loop drawn",
         [this]
         {
             m().updateSelectionDrag (12.0, 18.0);
             m().finishSelectionDrag (true);
         },
         false},
        {"the loop turned off", [this] { m().toggleLoop(); }, false},
    };

    for (const auto& [name, change, showsInTheTrackRow] : changes)
    {
        const auto areas = repaintedBy (change);
        int canvasWidth = 0, sidebarHeight = 0;
        for (const auto& r : areas)
        {
            // Rectangles above one another each add their width, so the sum may exceed the stretch
            // really covered but never falls short of it.
            canvasWidth += r.getIntersection (canvasArea).getWidth();
            sidebarHeight += r.getIntersection (sidebarArea).getHeight();
        }
        EXPECT_GT (canvasWidth, 0) << name;
        EXPECT_LT (canvasWidth, canvasArea.getWidth() / 4) << name;
        if (!showsInTheTrackRow)
        {
            auto& chip = component->getWaveformPanel().getLoopChip();
            EXPECT_TRUE (areas.intersects (component->getLocalArea (&chip, chip.getLocalBounds())))
                << name << ": the loop chip shows it";
        }

        // An exact match: one row for the note, and not a single sidebar pixel for the loop.
        EXPECT_EQ (sidebarHeight, showsInTheTrackRow ? SidebarRow::rowHeight : 0) << name;
    }
}
} // namespace tarnwick::test
