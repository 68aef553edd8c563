/*
 * Builds the About window, its content and the modal licence dialogs. showAboutWindow creates the
 * single window in a static holder or raises the one already there; AboutWindow makes the
 * AboutView, which creates its rows and sets its own height before the window is fitted around it.
 * A click on an acknowledgement row opens a LicenceDialog, which then lives on its own until it is
 * dismissed. The view's height, its resized and its paint each work out positions for the same
 * rows, so a changed spacing has to be carried through all three.
 */
#include "ui/AboutView.h"

#include "ui/Glyphs.h"
#include "ui/Theme.h"

#include <TarnwickAssets.h>

namespace tarnwick
{
namespace
{
constexpr int viewWidth = 380;
constexpr int headerHeight = 184;
// 184 for the header, 1 for the line under it and 18 of space: the lower part starts at y 203.
constexpr int lowerTop = headerHeight + 1 + 18;
constexpr int autoUpdateRowHeight = 22;
constexpr int autoUpdateGap = 14;
constexpr int captionHeight = 22;
constexpr int rowHeight = 26;
constexpr int rowGap = 8;
constexpr int sideMargin = 24;

/** The dialog's content: the licence's name, "Done", and the text. */
class LicenceSheet : public juce::Component
{
public:
    LicenceSheet (juce::String name, const char* text, int textSize) : title (std::move (name))
    {
        doneButton.onClick = [this]
        {
            // Looked up at click time, since the sheet is made before it has a parent. Leaving the
            // modal state also deletes the dialog, and this sheet with it, as showLicenceDialog
            // asks for that.
            if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
                dialog->exitModalState (0);
        };
        addAndMakeVisible (doneButton);

        editor.setMultiLine (true, true);
        editor.setReadOnly (true);
        editor.setCaretVisible (false);
        editor.setScrollbarsShown (true);
        // Has to come before setText: a juce::TextEditor uses setFont only for text added
        // afterwards.
        editor.setFont (Theme::font (10.0f, 0));
        editor.setColour (juce::TextEditor::backgroundColourId, Theme::surface());
        editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        // The text has no terminating zero, so its length must be passed along. A null text or a
        // size of 0 leaves the editor empty, and the last argument keeps the change from being
        // notified.
        editor.setText (text != nullptr && textSize > 0 ? juce::String::fromUTF8 (text, textSize)
                                                        : juce::String(),
                        false);
        addAndMakeVisible (editor);

        // Calls resized, which places the button and the editor, and sets the size that the dialog
        // fits itself to.
        setSize (560, 460);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (Theme::surface());
        g.setColour (Theme::ink());
        g.setFont (Theme::font (11.0f, 2));
        g.drawText (title, juce::Rectangle<int> (12, 12, juce::jmax (0, getWidth() - 24), 22),
                    juce::Justification::centredLeft, true);
        g.setColour (Theme::border());
        g.fillRect (0, 46, getWidth(), 1);
    }

    void resized() override
    {
        const auto w = getWidth(), h = getHeight();
        // The inner jmax keeps the upper limit from falling below the lower one when the sheet is
        // narrower than its margins.
        const auto buttonWidth = juce::jlimit (0, juce::jmax (0, w - 24), doneButton.getIdealWidth());
        doneButton.setBounds (w - 12 - buttonWidth, 12, buttonWidth, 22);
        // At 560 by 460 the editor is 532 by 385, with 14 pixels free on the left, right and
        // bottom and below the line at y 46.
        editor.setBounds (14, 61, juce::jmax (0, w - 28), juce::jmax (0, h - 75));
    }

private:
    juce::String title;
    SmallButton doneButton{"Done"};
    juce::TextEditor editor;
};

/** The licence's dialog. It takes the native title bar before its content,
    so that it is exactly the sheet's size. */
class LicenceDialog : public juce::DialogWindow
{
public:
    explicit LicenceDialog (const AboutView::Acknowledgement& acknowledgement)
        : juce::DialogWindow (acknowledgement.name, Theme::surface(), true, false)
    {
        // The base was told to treat Escape as the close button and to stay off the desktop for
        // now, so the title bar, content and limits can all be settled first.
        setUsingNativeTitleBar (true);
        setContentOwned (new LicenceSheet (acknowledgement.name, acknowledgement.licenceText,
                                           acknowledgement.licenceTextSize),
                         true);
        setResizable (false, false);
        centreWithSize (getWidth(), getHeight());
        // The native window is made at its final size and limits: a window
        // manager that saw the earlier ones could keep it at them.
        addToDesktop();
        setVisible (true);
    }

    // Hiding a modal component makes JUCE end its modal state, and that deletes the dialog; it
    // must not be deleted here as well.
    void closeButtonPressed() override { setVisible (false); }
};

std::unique_ptr<AboutWindow>& aboutWindowHolder()
{
    // Made on first use and kept until the program exits. A window left in it would be destroyed
    // only with the other statics, so shut-down has to call closeAboutWindow earlier.
    static std::unique_ptr<AboutWindow> holder;
    return holder;
}

// Cuts a strip off the top of area, which shrinks, and returns it. When less is left than asked
// for, the strip is just the rest: 26 from an area 10 high gives 10 and leaves area empty. Callers
// that ignore the result use it to skip a gap.
juce::Rectangle<int> remainingBelow (juce::Rectangle<int>& area, int height)
{
    return area.removeFromTop (juce::jmin (height, area.getHeight()));
}
} // namespace

//==============================================================================
std::vector<AboutView::Acknowledgement> AboutView::acknowledgements()
{
    using namespace TarnwickAssets;
    // clang-format off
    return {
        {"Rubber Band Library", "Time-stretching and pitch-shifting", "GPL-2.0+", licencerubberband_txt, licencerubberband_txtSize},
        {"JUCE", "Application framework, audio and graphics", "GPL-3.0", licencejuce_txt, licencejuce_txtSize},
        {"TagLib", "Reads title and artist tags on import", "LGPL-2.1 / MPL-1.1", licencetaglib_txt, licencetaglib_txtSize},
        {"nlohmann/json", "The library file format", "MIT", licencenlohmannjson_txt, licencenlohmannjson_txtSize},
        {"simdjson", "Reads the library file quickly", "Apache-2.0", licencesimdjson_txt, licencesimdjson_txtSize},
        {"FFmpeg", "Decodes compressed sound and video", "LGPL-2.1+", licenceffmpeg_txt, licenceffmpeg_txtSize},
        {"PulseAudio client library", "Records what the computer plays", "LGPL-2.1+", licencepulseaudio_txt, licencepulseaudio_txtSize},
        {"JetBrains Mono", "Interface typeface", "OFL-1.1", licencejetbrainsmono_txt, licencejetbrainsmono_txtSize},
        {"DejaVu Sans Mono", "Symbols of the interface typeface", "Bitstream Vera", licencedejavu_txt, licencedejavu_txtSize},
        {"libcurl", "Downloads over HTTP", "curl", licencecurl_txt, licencecurl_txtSize},
        {"FLAC", "Reads FLAC files", "BSD-3-Clause", licenceflac_txt, licenceflac_txtSize},
        {"Ogg Vorbis", "Reads Ogg Vorbis files", "BSD-3-Clause", licenceoggvorbis_txt, licenceoggvorbis_txtSize},
        {"libpng", "Reads and writes PNG images", "libpng", licencelibpng_txt, licencelibpng_txtSize},
        {"libjpeg-turbo", "Reads JPEG images", "IJG / BSD-3-Clause", licencelibjpegturbo_txt, licencelibjpegturbo_txtSize},
        {"zlib", "Compression", "Zlib", licencezlib_txt, licencezlib_txtSize},
        {"FreeType", "Draws the typefaces", "FTL / GPL-2.0+", licencefreetype_txt, licencefreetype_txtSize},
        {"Fontconfig", "Finds the installed typefaces", "MIT", licencefontconfig_txt, licencefontconfig_txtSize},
        {"ALSA library", "Sound output", "LGPL-2.1+", licencealsa_txt, licencealsa_txtSize},
        {"Xlib", "Full screen under a window manager", "MIT / X11", licencexlib_txt, licencexlib_txtSize},
    };
    // clang-format on
}

juce::String AboutView::versionText()
{
    return "Version " + juce::String (TARNWICK_VERSION_STRING) + " (build " +
           juce::String (TARNWICK_BUILD_NUMBER) + ")";
}

//==============================================================================
AboutView::AckRow::AckRow (Acknowledgement entry) : acknowledgement (std::move (entry))
{
    setTooltip ("Read the full licence");
    // Uses the row's own copy of the entry, as the vector it came from is gone once the view is
    // constructed.
    onClick = [this] { showLicenceDialog (acknowledgement); };
}

void AboutView::AckRow::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth(), h = (float)getHeight();

    if (isHovered())
    {
        g.setColour (Theme::surfaceHover());
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);
    }

    const auto pillFont = Theme::font (9.0f, 2);
    // The pill is 5 pixels wider than its text on each side and sits at the right edge. In a row
    // 332 by 26, a 50 pixel licence name gives a pill 60 wide at x 272 and y 6, which leaves 264
    // for the name and purpose.
    const auto pillWidth = (float)pillFont.getStringWidth (acknowledgement.licence) + 10.0f;
    const auto pillX = w - pillWidth, pillY = std::floor ((h - 14.0f) / 2.0f);
    g.setColour (Theme::border());
    // The half pixel inset puts the 1 pixel outline on whole pixels, so it stays sharp and inside
    // the 14 pixel height.
    g.drawRoundedRectangle (pillX + 0.5f, pillY + 0.5f, pillWidth - 1.0f, 13.0f, 3.0f, 1.0f);
    g.setColour (Theme::mutedInk());
    g.setFont (pillFont);
    g.drawText (acknowledgement.licence, juce::Rectangle<float> (pillX, pillY, pillWidth, 14.0f),
                juce::Justification::centred, false);

    const auto textWidth = juce::jmax (0.0f, pillX - 8.0f);
    g.setColour (Theme::ink());
    g.setFont (Theme::font (11.0f, 1));
    g.drawText (acknowledgement.name, juce::Rectangle<float> (0.0f, 0.0f, textWidth, 13.0f),
                juce::Justification::centredLeft, true);
    g.setColour (Theme::mutedInk());
    g.setFont (Theme::font (9.0f, 0));
    g.drawText (acknowledgement.purpose,
                juce::Rectangle<float> (0.0f, 13.0f, textWidth, juce::jmax (0.0f, h - 13.0f)),
                juce::Justification::centredLeft, true);
}

//==============================================================================
AboutView::AutoUpdateRow::AutoUpdateRow (AutomaticChecks checks)
    : automaticChecks (std::move (checks)), on (automaticChecks.isOn())
{
    setTooltip ("When on, TarnWick looks for a new version once a day and tells you if there is one");
    onClick = [this]
    {
        // Reads the setting back, as setOn may leave it off; the box then shows the real state and
        // not the one asked for. Between clicks, on is only the copy taken last. Both functions
        // must be set, because calling an empty std::function throws.
        automaticChecks.setOn (!on);
        on = automaticChecks.isOn();
        repaint();
    };
}

void AboutView::AutoUpdateRow::paint (juce::Graphics& g)
{
    const auto h = getHeight();

    if (isHovered())
    {
        g.setColour (Theme::surfaceHover());
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    }

    // Centres a 13 pixel box in a 22 pixel square; the integer division gives an offset of 4.
    drawTickBox (g, (float)((22 - 13) / 2), (float)((h - 13) / 2), on);

    g.setColour (Theme::ink());
    g.setFont (Theme::font (10.0f, 0));
    g.drawText ("Check for updates automatically",
                juce::Rectangle<int> (26, 0, juce::jmax (0, getWidth() - 26), h),
                juce::Justification::centredLeft, true);
}

//==============================================================================
AboutView::AboutView (std::optional<AutomaticChecks> checks) : logo (Theme::logoDrawable())
{
    for (auto& entry : acknowledgements())
    {
        // rows holds plain components, but getAcknowledgementRow casts its elements to AckRow, so
        // nothing else may be added to it.
        rows.push_back (std::make_unique<AckRow> (entry));
        addAndMakeVisible (*rows.back());
    }

    if (checks.has_value())
    {
        autoUpdateRow = std::make_unique<AutoUpdateRow> (std::move (*checks));
        addAndMakeVisible (*autoUpdateRow);
    }

    // 293 is the height without any rows but with the switch, and 36 is the switch with its gap,
    // 22 + 14. The 19 acknowledgements at 34 pixels each give 293 + 646 = 939, or 903 without the
    // switch. setSize comes last because it calls resized, which needs the rows and the switch in
    // place.
    const auto height = 293 + (rowHeight + rowGap) * (int)rows.size() - (autoUpdateRow != nullptr ? 0 : 36);
    setSize (viewWidth, height);
}

AboutView::~AboutView() = default;

int AboutView::builtWithCaptionTop() const noexcept
{
    // 239 with the switch and 203 without. paint uses this for the caption, while resized reaches
    // the same place by cutting strips, so the two must agree.
    return lowerTop + (autoUpdateRow != nullptr ? autoUpdateRowHeight + autoUpdateGap : 0);
}

void AboutView::resized()
{
    auto area =
        getLocalBounds().withTrimmedTop (lowerTop).withTrimmedLeft (sideMargin).withTrimmedRight (sideMargin);

    if (autoUpdateRow != nullptr)
    {
        autoUpdateRow->setBounds (remainingBelow (area, autoUpdateRowHeight));
        remainingBelow (area, autoUpdateGap);
    }

    // The caption is painted and not a child, so only its room is taken here. With the switch, the
    // first row then starts at 203 + 36 + 22 = 261.
    remainingBelow (area, captionHeight);
    for (auto& row : rows)
    {
        row->setBounds (remainingBelow (area, rowHeight));
        remainingBelow (area, rowGap);
    }
}

void AboutView::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    g.fillAll (Theme::surface());

    // y runs down the header: logo at 26, name at 80, version at 108 and description at 125, which
    // ends at 149, well above the line at 184.
    auto y = 26;
    if (logo != nullptr)
        logo->drawWithin (g, juce::Rectangle<float> (0.0f, (float)y, (float)w, 46.0f),
                          juce::RectanglePlacement::centred, 1.0f);
    y += 46 + 8;

    g.setColour (Theme::ink());
    g.setFont (Theme::font (20.0f, 2));
    g.drawText ("TarnWick", juce::Rectangle<int> (0, y, w, 24), juce::Justification::centred, false);
    y += 24 + 4;

    g.setColour (Theme::mutedInk());
    g.setFont (Theme::font (10.0f, 0));
    g.drawText (versionText(), juce::Rectangle<int> (0, y, w, 13), juce::Justification::centred, false);
    y += 13 + 4;

    g.drawFittedText ("A music transcription environment built by musicians for musicians.",
                      juce::Rectangle<int> (22, y, juce::jmax (0, w - 44), 24), juce::Justification::centred,
                      2);

    g.setColour (Theme::border());
    g.fillRect (0, headerHeight, w, 1);

    const auto captionTop = builtWithCaptionTop();
    g.setColour (Theme::mutedInk());
    g.setFont (Theme::font (10.0f, 2));
    g.drawText ("Built With",
                juce::Rectangle<int> (sideMargin, captionTop, juce::jmax (0, w - 2 * sideMargin), 14),
                juce::Justification::centredLeft, false);

    // With the switch and 19 rows this is 239 + 14 + 646 + 10 = 909, 10 pixels below the last row,
    // and the 12 pixel footnote leaves 18 to the bottom of the view.
    const auto footnoteTop = captionTop + 14 + (rowHeight + rowGap) * (int)rows.size() + 10;
    g.setFont (Theme::font (9.0f, 0));
    g.drawText ("Rubber Band Library does the time-stretching and pitch-shifting.",
                juce::Rectangle<int> (sideMargin, footnoteTop, juce::jmax (0, w - 2 * sideMargin), 12),
                juce::Justification::centredLeft, true);
}

//==============================================================================
AboutWindow::AboutWindow (std::optional<AboutView::AutomaticChecks> checks)
    : juce::DocumentWindow ("About TarnWick", Theme::surface(), juce::DocumentWindow::closeButton, false)
{
    setUsingNativeTitleBar (true);

    auto content = std::make_unique<AboutView> (std::move (checks));
    // Taken before content gives up ownership below. The pointer stays valid as long as the
    // window, which owns the view directly or through the viewport.
    view = content.get();

    // On a screen too low for the whole list, the view scrolls inside a
    // window that fits.
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // Keeps 60 pixels of the usable height free. With no display reported, room equals the view's
    // height and nothing scrolls.
    const auto room = screen != nullptr ? screen->userArea.getHeight() - 60 : content->getHeight();

    // With 800 usable pixels room is 740, so a view 939 high goes into a viewport of 740. At a
    // room of 200 or less the view is shown whole instead.
    if (content->getHeight() > room && room > 200)
    {
        auto viewport = std::make_unique<juce::Viewport>();
        viewport->setScrollBarsShown (true, false);
        // Widened by the scroll bar, so that the bar does not cover the view and no sideways
        // scrolling is needed.
        viewport->setSize (content->getWidth() + viewport->getScrollBarThickness(), room);
        viewport->setViewedComponent (content.release(), true);
        setContentOwned (viewport.release(), true);
    }
    else
    {
        setContentOwned (content.release(), true);
    }

    setResizable (false, false);
    centreWithSize (getWidth(), getHeight());
    // Made on the desktop only now, at its final size and fixed limits, as the
    // licence dialog is.
    addToDesktop();
    setVisible (true);
}

void AboutWindow::closeButtonPressed()
{
    // Deletes this window, so nothing may use the object after the call.
    closeAboutWindow();
}

void showAboutWindow (std::optional<AboutView::AutomaticChecks> checks)
{
    auto& holder = aboutWindowHolder();
    // When a window is already open, the checks passed in are dropped and it keeps the ones it was
    // made with.
    if (holder != nullptr)
    {
        holder->toFront (true);
        return;
    }
    holder = std::make_unique<AboutWindow> (std::move (checks));
}

AboutWindow* getAboutWindow()
{
    return aboutWindowHolder().get();
}

void closeAboutWindow()
{
    // Does nothing when no window is open. Pointers from getAboutWindow, and references to its
    // view, are invalid afterwards.
    aboutWindowHolder().reset();
}

void showLicenceDialog (const AboutView::Acknowledgement& acknowledgement)
{
    // Modal, deleted when dismissed; Escape or "Done" closes it.
    auto* dialog = new LicenceDialog (acknowledgement);
    // Returns at once and does not wait for the dialog, which takes the keyboard focus. The
    // acknowledgement only has to last for this call, since the dialog copies both the name and
    // the text.
    dialog->enterModalState (true, nullptr, true);
}
} // namespace tarnwick
