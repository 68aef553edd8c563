#include "model/PlayerModel.h"

namespace tarnwick
{
void PlayerModel::importLink (const juce::String& text)
{
    if (text.trim().isNotEmpty())
        showInfoMessage ("Links can't be imported yet.");
}

void PlayerModel::cancelLinkImport()
{
    cancelRequested.exchange (true);
}

juce::String PlayerModel::ytDlpPath() const
{
    return {};
}

void PlayerModel::updateYtDlp (ToolDoneCallback onDone)
{
    if (onDone)
        onDone ("yt-dlp isn't installed.");
}
} // namespace tarnwick
