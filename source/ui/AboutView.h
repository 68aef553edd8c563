#pragma once

#include "ui/Widgets.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarnwick
{
/** The About window's content: the logo, name, version and description, the
    switch for automatic update checks (when the application hands one over:
    only builds with an update feed have it) and the components the program is
    built with; each of them opens a dialog with the full text of its licence.
    Message thread only. */
class AboutView : public juce::Component
{
public:
    /** One component the program is built with. */
    struct Acknowledgement
    {
        juce::String name;
        juce::String purpose;
        /** Short name of the licence, shown in a pill. */
        juce::String licence;
        /** The embedded licence text, UTF-8, not zero-terminated. */
        const char* licenceText = nullptr;
        int licenceTextSize = 0;
    };

    /** The daily automatic update check, as the application keeps it. */
    struct AutomaticChecks
    {
        std::function<bool()> isOn;
        /** The check may stay off (isOn then says so). */
        std::function<void (bool)> setOn;
    };

    /** Every component this build links or embeds, in the order shown. */
    static std::vector<Acknowledgement> acknowledgements();
    /** "Version 1.8.10 (build 219)". */
    static juce::String versionText();

    /** One acknowledgement: name and purpose, the licence in a pill; a click
        opens the licence. */
    class AckRow : public FlatButtonBase
    {
    public:
        explicit AckRow (Acknowledgement acknowledgement);
        const Acknowledgement& getAcknowledgement() const noexcept { return acknowledgement; }
        void paint (juce::Graphics&) override;

    private:
        Acknowledgement acknowledgement;
    };

    /** The check box for the daily automatic update check. */
    class AutoUpdateRow : public FlatButtonBase
    {
    public:
        explicit AutoUpdateRow (AutomaticChecks checks);
        bool isOn() const noexcept { return on; }
        void paint (juce::Graphics&) override;

    private:
        AutomaticChecks automaticChecks;
        bool on = false;
    };

    /** Without checks, the view has no switch and is shorter by its row. */
    explicit AboutView (std::optional<AutomaticChecks> checks = std::nullopt);
    ~AboutView() override;

    int getNumAcknowledgementRows() const noexcept { return (int)rows.size(); }
    AckRow& getAcknowledgementRow (int index) { return static_cast<AckRow&> (*rows[(size_t)index]); }
    /** Null when no checks were given. */
    AutoUpdateRow* getAutoUpdateRow() noexcept { return autoUpdateRow.get(); }
    /** The top of the "Built With" caption. */
    int builtWithCaptionTop() const noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::vector<std::unique_ptr<juce::Component>> rows;
    std::unique_ptr<AutoUpdateRow> autoUpdateRow;
    std::unique_ptr<juce::Drawable> logo;

    JUCE_DECLARE_NON_COPYABLE (AboutView)
};

/** The one About window; its close button deletes it. */
class AboutWindow : public juce::DocumentWindow
{
public:
    explicit AboutWindow (std::optional<AboutView::AutomaticChecks> checks);
    void closeButtonPressed() override;
    /** The view, also when it sits in a scrolling viewport on a small screen. */
    AboutView& getView() noexcept { return *view; }

private:
    AboutView* view = nullptr;
};

/** Brings the About window to the front, making it first, with the switch for
    the checks when they are given, when there is none. */
void showAboutWindow (std::optional<AboutView::AutomaticChecks> checks = std::nullopt);
/** The open About window, or null. */
AboutWindow* getAboutWindow();
/** Deletes the About window when one is open (the close button and shut-down). */
void closeAboutWindow();
/** Opens the modal dialog with the acknowledgement's licence text; Escape or
    "Done" closes it. */
void showLicenceDialog (const AboutView::Acknowledgement& acknowledgement);
} // namespace tarnwick
