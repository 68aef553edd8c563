#pragma once

#include "model/PlayerModel.h"

namespace tarnwick::model
{
/** Posts fn to the message thread, where it runs only while the model lives. */
template <typename Function> void postToModel (juce::WeakReference<PlayerModel> weak, Function fn)
{
    juce::MessageManager::callAsync (
        [weak, fn = std::move (fn)]() mutable
        {
            if (auto* model = weak.get())
                fn (*model);
        });
}
} // namespace tarnwick::model
