// The framework's window code is compiled in this file, not on its own, so
// that the window below can derive from the framework's own X11 window; the
// rest of the module comes with it.
#include <juce_gui_basics/juce_gui_basics.cpp>

#include "platform/RestingWindowPeer.h"

namespace tarnwick::platform
{
namespace
{
    /** The framework's refresh timer is a private member of its window with no
        way to stop it; naming the member in an explicit instantiation is the
        language's one way to reach it without changing the framework. */
    juce::Timer& refreshTimerOf (juce::LinuxComponentPeer& peer);

    template <auto member> struct RefreshTimerAccess
    {
        friend juce::Timer& refreshTimerOf (juce::LinuxComponentPeer& peer) { return peer.*member; }
    };
    template struct RefreshTimerAccess<&juce::LinuxComponentPeer::vBlankManager>;

    class RestingPeer final : public juce::LinuxComponentPeer, private juce::ComponentPeer::VBlankListener
    {
    public:
        RestingPeer (juce::Component& component, int styleFlags, ::Window parent)
            : juce::LinuxComponentPeer (component, styleFlags, parent)
        {
            addVBlankListener (this);
        }

        ~RestingPeer() override { removeVBlankListener (this); }

        // Component repaints and the window system's exposes both come here.
        void repaint (const juce::Rectangle<int>& area) override
        {
            juce::LinuxComponentPeer::repaint (area);
            framesWithNothingAsked = 0;

            auto& timer = refreshTimerOf (*this);
            if (!timer.isTimerRunning() && restingIntervalMs > 0)
                timer.startTimer (restingIntervalMs);
        }

        bool isRefreshing() { return refreshTimerOf (*this).isTimerRunning(); }

    private:
        // Called before the framework paints on the same refresh, so whatever
        // was asked for up to now is painted before the timer stops.
        void onVBlank() override
        {
            if (++framesWithNothingAsked < framesBeforeRest)
                return;

            // A paint still on its way to the server is finished on a later refresh.
            if (juce::XWindowSystem::getInstance()->getNumPaintsPendingForWindow (
                    (::Window)getNativeHandle()) > 0)
                return;

            auto& timer = refreshTimerOf (*this);
            restingIntervalMs = timer.getTimerInterval();
            timer.stopTimer();
        }

        // A hover or a drag asks again well within these; the first refresh
        // after a rest comes one interval after the repaint, as any other.
        static constexpr int framesBeforeRest = 4;
        int framesWithNothingAsked = 0;
        int restingIntervalMs = 0;
    };
} // namespace

juce::ComponentPeer* createRestingPeer (juce::Component& component, int styleFlags, void* nativeWindowToAttachTo)
{
    return new RestingPeer (component, styleFlags, (::Window)nativeWindowToAttachTo);
}

bool isRefreshing (juce::ComponentPeer& peer)
{
    if (auto* resting = dynamic_cast<RestingPeer*> (&peer))
        return resting->isRefreshing();
    return true;
}
} // namespace tarnwick::platform
