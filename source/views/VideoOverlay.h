#pragma once

#include "engine/VideoFrames.h"
#include "model/PlayerModel.h"

namespace tarnwick
{
/** The floating picture of the current track's video, a child of the waveform
    canvas. The waveform panel gives it the video file on every refresh,
    decides its visibility and has it re-place itself when resized. Its
    component ID is "video-overlay". Message thread only. */
class VideoOverlay : public juce::Component
{
public:
    explicit VideoOverlay (PlayerModel& model);
    ~VideoOverlay() override;

    /** The current track's video file, or an empty path for none. */
    void setSource (const juce::String& path);
    /** Sets the bounds from the model's stored placement. */
    void applyPlacement();

    /** True once the source has its first picture. */
    bool isReady() const noexcept { return ready; }
    /** The frame source of the current video, or null. */
    VideoFrames* getSource() const noexcept { return source.get(); }

private:
    PlayerModel& model;
    juce::String videoPath;
    std::unique_ptr<VideoFrames> source;
    bool ready = false;

    JUCE_DECLARE_NON_COPYABLE (VideoOverlay)
};
} // namespace tarnwick
