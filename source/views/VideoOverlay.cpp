#include "views/VideoOverlay.h"

namespace tarnwick
{
VideoOverlay::VideoOverlay (PlayerModel& playerModel) : model (playerModel)
{
    setComponentID ("video-overlay");
}

VideoOverlay::~VideoOverlay() = default;

void VideoOverlay::setSource (const juce::String& path)
{
    videoPath = path;
}

void VideoOverlay::applyPlacement()
{
}
} // namespace tarnwick
