#pragma once

#include "app/MainComponent.h"
#include "model/ModelFixture.h"

namespace tarnwick::test
{
/** A main component on a model of the test's own library, without a window,
    with one 60 s track current and paused. */
class MainComponentFixture : public ModelFixture
{
protected:
    void SetUp() override
    {
        auto store = makeStore();
        track = addTrack (*store, "Sixty", 60.0);
        makeComponent (std::move (store));
        m().selectTrack (track.id, false);
        deliverChanges();
    }

    void makeComponent (std::unique_ptr<LibraryStore> store)
    {
        component = std::make_unique<MainComponent> (
            std::make_unique<PlayerModel> (std::move (store), fastOptions()));
        m().addChangeListener (&observer);
    }

    void TearDown() override
    {
        if (component != nullptr)
            m().removeChangeListener (&observer);
        component.reset();
        ModelFixture::TearDown();
    }

    PlayerModel& m() { return component->getModel(); }

    /** Delivers the model's change messages to the component and the observer. */
    void deliverChanges() { m().dispatchPendingMessages(); }

    Track track;
    std::unique_ptr<MainComponent> component;
};
} // namespace tarnwick::test
