#pragma once

#include "engine/VideoFrames.h"
#include "model/PlayerModel.h"
#include "ui/Widgets.h"

#include <array>
#include <functional>
#include <memory>

namespace tarnwick
{
/** The floating picture of the current track's video, a child of the waveform
    canvas: a frame with a title strip ("VIDEO", the size chips S, M and L, a
    hide button), the picture scaled to fit on black, and a bottom strip with a
    resize grip. It is dragged by its title strip, resized by the grip with the
    picture's shape kept, and its placement is kept in the model as fractions of
    the canvas, so it follows the canvas when the window changes size.

    The waveform panel gives it the video file on every refresh, decides its
    visibility and has it re-place itself when resized. The overlay owns the
    decoder of its file, asks it for the frame at the player's position and
    polls it for new pictures; a decoder it lets go of is handed to a thread of
    its own to be closed, so the interface never waits for a decoder to stop.
    Its component ID is "video-overlay". Message thread only. */
class VideoOverlay : public juce::Component, public PlayerModel::Listener, public juce::Timer
{
public:
    /** Makes the decoder of a video file; tests stand in their own. */
    using SourceFactory = std::function<std::unique_ptr<VideoFrames> (const juce::String& path)>;

    /** Width fractions of the sizes S, M and L. */
    static constexpr std::array<double, 3> presetWidths{0.25, 0.4, 0.55};
    static constexpr int minimumWidth = 180;
    static constexpr int titleHeight = 21;
    static constexpr double loadTimeoutMs = 20000.0;

    explicit VideoOverlay (PlayerModel& model);
    ~VideoOverlay() override;

    /** The current track's video file, or an empty path for none. A new path
        starts a new load; the same path is tried again only after a failure
        whose dismissal the model has since cleared. */
    void setSource (const juce::String& path);
    /** Sets the bounds from the model's stored placement. */
    void applyPlacement();
    /** Writes the current bounds back into the model as its placement. */
    void storePlacement();
    /** The preset the frame's width matches (within 0.02 of the parent's width), or −1. */
    int sizeIndex() const;
    void setSizeIndex (int index);
    /** sizeIndex, or else the preset that gives the frame its width on this canvas. */
    int presetShown() const;
    /** Gives up on the current video: the model is told it cannot be shown. */
    void dropSource();

    /** The frame's height for a width: the picture at its aspect ratio plus the strips. */
    int heightForWidth (int width) const;
    /** The bounds made legal in the limits: at least 180 px wide, at most 0.6 of
        the limits' width (unless that is less than 180), the height that of the
        width, and inside the limits as far as the size allows. */
    juce::Rectangle<int> constrainBounds (juce::Rectangle<int> bounds, juce::Rectangle<int> limits) const;

    /** True once the source has said it can deliver pictures. */
    bool isReady() const noexcept { return ready; }
    bool hasFailed() const noexcept { return failed; }
    /** The frame source of the current video, or null. */
    VideoFrames* getSource() const noexcept { return source.get(); }
    const juce::String& getVideoPath() const noexcept { return videoPath; }
    double getAspectRatio() const noexcept { return aspectRatio; }

    void setSourceFactory (SourceFactory factory);
    /** Milliseconds of a steady clock, for the load time-out; tests set their own. */
    void setClock (std::function<double()> clock);

    //==============================================================================
    /** Keeps the frame legal (constrainBounds) while it is moved or resized. */
    class Constrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        explicit Constrainer (VideoOverlay& owner) : overlay (owner) {}
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;

    private:
        VideoOverlay& overlay;
    };

    /** The resize grip in the bottom right corner. */
    class Grip : public juce::ResizableCornerComponent
    {
    public:
        Grip (VideoOverlay& owner, Constrainer& constrainer);
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

    private:
        VideoOverlay& overlay;
    };

    /** Shows the newest picture and polls the source for new ones every 33 ms. */
    class Picture : public juce::Component, public juce::Timer
    {
    public:
        explicit Picture (VideoOverlay& owner);
        void paint (juce::Graphics&) override;
        void timerCallback() override;

        int lastSerial = -1;

    private:
        VideoOverlay& overlay;
    };

    /** One of the size chips S, M and L. */
    class SizeChip : public FlatButtonBase
    {
    public:
        explicit SizeChip (juce::String label);
        void setSelected (bool shouldBeSelected);
        bool isSelected() const noexcept { return selected; }
        void paint (juce::Graphics&) override;

    private:
        juce::String label;
        bool selected = false;
    };

    /** The hide button, in the muted ink of the scheme shown. */
    class HideButton : public IconButton
    {
    public:
        HideButton();
        void paint (juce::Graphics&) override;
    };

    SizeChip& getSizeChip (int index) noexcept { return *sizeChips[(size_t)index]; }
    HideButton& getHideButton() noexcept { return hideButton; }
    Grip& getGrip() noexcept { return grip; }
    Picture& getPicture() noexcept { return picture; }
    Constrainer& getConstrainer() noexcept { return constrainer; }

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void positionChanged (double seconds) override;
    /** Every 250 ms while shown: the load time-out, and the frame of a paused player. */
    void timerCallback() override;

private:
    void requestFrameAtPosition();
    void updateChipSelection();
    void releaseSource();

    PlayerModel& model;
    Constrainer constrainer{*this};
    juce::ComponentDragger dragger;
    Grip grip{*this, constrainer};
    HideButton hideButton;
    SizeChip smallChip{"S"}, mediumChip{"M"}, largeChip{"L"};
    std::array<SizeChip*, 3> sizeChips{&smallChip, &mediumChip, &largeChip};
    std::unique_ptr<VideoFrames> source;
    Picture picture{*this};
    juce::String videoPath;
    bool ready = false;
    bool failed = false;
    bool dragging = false;
    double aspectRatio = 16.0 / 9.0;
    double loadStartMs = 0.0;

    /** videoPath is not empty and names no folder: a load is expected. */
    bool pathNamesVideo = false;
    SourceFactory makeSource;
    std::function<double()> clock;

    JUCE_DECLARE_NON_COPYABLE (VideoOverlay)
};
} // namespace tarnwick
