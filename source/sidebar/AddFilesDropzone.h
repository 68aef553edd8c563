#pragma once

#include "ui/Widgets.h"

namespace tarnwick
{
/** The dashed box of the sidebar that opens the import file chooser: "Drop a
    file here" / "or click to browse". The sidebar sets its onClick; files
    dropped on the window are the main component's. Message thread only. */
class AddFilesDropzone : public FlatButtonBase
{
public:
    AddFilesDropzone() = default;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE (AddFilesDropzone)
};
} // namespace tarnwick
