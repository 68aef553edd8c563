#include "ui/CheatSheetView.h"

namespace tarnwick
{
CheatSheetHandle::CheatSheetHandle (juce::CallOutBox* openBox) : box (openBox) {}

// A safe pointer copies: the moved-from handle must forget the box, or its
// destructor would close the sheet.
CheatSheetHandle::CheatSheetHandle (CheatSheetHandle&& other) noexcept : box (other.box)
{
    other.box = nullptr;
}

CheatSheetHandle& CheatSheetHandle::operator= (CheatSheetHandle&& other) noexcept
{
    if (this != &other)
    {
        dismiss();
        box = other.box;
        other.box = nullptr;
    }
    return *this;
}

CheatSheetHandle::~CheatSheetHandle()
{
    dismiss();
}

void CheatSheetHandle::dismiss()
{
    if (box != nullptr)
        box->dismiss();
    box = nullptr;
}

CheatSheetHandle showCheatSheet (PlayerModel&, juce::Component&)
{
    return {};
}
} // namespace tarnwick
