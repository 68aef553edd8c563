#include "sidebar/PromptOverlay.h"

namespace tarnwick
{
PromptOverlay::PromptOverlay (PlayerModel& playerModel) : model (playerModel)
{
    setVisible (false);
}

PromptOverlay::~PromptOverlay() = default;

void PromptOverlay::refresh()
{
    setVisible (false);
}
} // namespace tarnwick
