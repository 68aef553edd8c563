#include "ui/CheatSheetView.h"

#include "platform/NativeWindow.h"
#include "ui/TarnwickLookAndFeel.h"
#include "ui/Theme.h"

#include <cmath>

namespace tarnwick
{
namespace
{
constexpr int rowHeight = 16;
constexpr int keysColumnWidth = 92;
constexpr int columnGap = 10;
constexpr int contentInset = 14;

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

/** The sheet in its box: when the box goes, it tells the model that opened it
    that the sheet is closed, unless the model said so first. "?" closes it
    too, as it opened it, and Escape as every call-out box. The box holds the
    keyboard while it is open; every other key goes on to the player, so the
    keys the sheet lists can be tried while it is read. */
class SheetHolder : public CheatSheetView, public juce::KeyListener
{
public:
    SheetHolder (PlayerModel& playerModel, juce::Component& keysTarget)
        : CheatSheetView (playerModel.stopPausesInPlace), model (playerModel.weakReference()),
          keysGoTo (&keysTarget)
    {
    }

    ~SheetHolder() override
    {
        if (auto* owner = model.get())
            owner->setCheatSheetVisible (false);
    }

    bool keyPressed (const juce::KeyPress& key, juce::Component* box) override
    {
        if (key.getTextCharacter() == '?')
        {
            if (auto* callOut = dynamic_cast<juce::CallOutBox*> (box))
                callOut->dismiss();
            return true;
        }

        if (key.isKeyCode (juce::KeyPress::escapeKey))
            return false;

        // As the window would deliver it: to the focused component, then up.
        for (auto* target = keysGoTo.getComponent(); target != nullptr; target = target->getParentComponent())
            if (target->keyPressed (key))
                return true;

        return false;
    }

    using CheatSheetView::keyPressed;

private:
    juce::WeakReference<PlayerModel> model;
    juce::Component::SafePointer<juce::Component> keysGoTo;
};
} // namespace

CheatSheetView::CheatSheetView (bool stopPausesInPlace)
{
    const std::pair<const char*, const char*> table[] = {
        {"Space", stopPausesInPlace ? "play / pause in place" : "play / stop, back to start"},
        {"Playback menu", stopPausesInPlace ? "Pause in Place is on — untick to go back to start"
                                            : "Pause in Place — Space resumes where you stopped"},
        {"← / →", "seek −5s / +5s"},
        {"⇧← / ⇧→", "seek −1s / +1s"},
        {"↑ / ↓", "speed +5% / −5%"},
        {"↑ / ↓ over sidebar", "previous / next track"},
        {"G", "group the selected tracks"},
        {"⌘R", "record system audio / stop & save"},
        {"click note tag", "loop + play that passage"},
        {"⌘Z", "undo — deletes and renames"},
        {"⌘↑ / ⌘↓", "semitone up / down"},
        {"⌥↑ / ⌥↓", "cents +1 / −1"},
        {"[ / ]", "set loop start / end at playhead"},
        {"L", "toggle loop"},
        {"M / ⇧M", "drop marker / remove nearest"},
        {"1–9", "jump to marker n"},
        {"hover marker/note", "shows × to delete"},
        {"drag marker", "move it along the track"},
        {"F", "zoom to loop / back to fit"},
        {"V", "show / hide the video (tracks imported from one)"},
        {"⌘+ / ⌘−", "zoom waveform at playhead"},
        {"Home / End", "jump to start / end"},
        {"⌥← / ⌥→", "nudge nearest loop edge ∓100ms"},
        {"0", "reset speed to 100%"},
        {"⌘0", "reset pitch to 0"},
        {"⌘L", "jump to loop start"},
        {"⌘O", "add audio files"},
        {"↩", "edit track info (song/soloist/instrument/year)"},
        {"dbl-click track", "play it from where you left off"},
        {"⌫", "delete selected note, else the track (both gated)"},
        {"drag waveform", "select a section → loops it"},
        {"n", "save the selection as a note"},
        {"right-click selection", "Save Selection as New Track… (one per solo)"},
        {"drag inside loop", "slide the whole loop"},
        {"⌥-drag inside loop", "draw a new selection instead"},
        {"pinch / scroll ↕", "zoom waveform at pointer"},
        {"scroll ↔ / middle-drag", "pan zoomed waveform"},
        {"dbl-click waveform", "zoom to loop / back to fit"},
        {"Esc in search", "clear it and hand the keyboard back"},
        {"notes viewer", "click plays · dbl-click opens · F fits · Esc back"},
        {"F11", "full screen"},
        {"?", "this cheat sheet"},
    };

    float widestKeys = 0.0f, widestAction = 0.0f;
    const auto keysFont = Theme::font (10.0f, 2), actionFont = Theme::font (10.0f, 0);
    for (const auto& [keys, action] : table)
    {
        rows.emplace_back (utf8 (keys).replace (utf8 ("⌘"), "Ctrl+").replace (utf8 ("⌥"), "Alt+"),
                           utf8 (action));
        widestKeys = juce::jmax (widestKeys, keysFont.getStringWidthFloat (rows.back().first));
        widestAction = juce::jmax (widestAction, actionFont.getStringWidthFloat (rows.back().second));
    }

    // The interface face may set the longest keys wider than the usual column;
    // the column and the sheet then grow, so that no text is cut.
    keysWidth = juce::jmax (keysColumnWidth, (int)std::ceil (widestKeys));
    setSize ((int)std::ceil (widestAction) + 134 + (keysWidth - keysColumnWidth),
             rowHeight * (int)rows.size() + 78);
}

void CheatSheetView::paint (juce::Graphics& g)
{
    g.fillAll (Theme::surface());

    const auto contentWidth = juce::jmax (getWidth() - 2 * contentInset, 0);
    auto content = juce::Rectangle<int> (contentInset, contentInset, contentWidth,
                                         juce::jmax (getHeight() - 2 * contentInset, 0));
    auto band = [&content] (int height)
    { return content.removeFromTop (juce::jmin (height, content.getHeight())); };

    g.setColour (Theme::mutedInk());
    g.setFont (Theme::font (10.0f, 2));
    g.drawText ("Keys", band (16), juce::Justification::centredLeft, false);
    band (2);

    const auto keysColumn = juce::jmin (contentWidth, keysWidth);
    const auto gap = juce::jmin (contentWidth - keysColumn, columnGap);
    const auto keysFont = Theme::font (10.0f, 2), actionFont = Theme::font (10.0f, 0);
    g.setColour (Theme::ink());
    for (const auto& [keys, action] : rows)
    {
        auto row = band (rowHeight);
        g.setFont (keysFont);
        g.drawText (keys, row.removeFromLeft (keysColumn), juce::Justification::centredLeft, false);
        row.removeFromLeft (gap);
        g.setFont (actionFont);
        g.drawText (action, row, juce::Justification::centredLeft, false);
    }

    band (4);
    g.setColour (Theme::mutedInk());
    g.setFont (actionFont);
    g.drawFittedText (
        utf8 ("Shortcuts are inert while typing — except space,\nwhich always works with the pointer "
              "over the waveform"),
        band (28), juce::Justification::topLeft, 2);
}

//==============================================================================
CheatSheetHandle::CheatSheetHandle (juce::CallOutBox* openBox) : box (openBox)
{
}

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

CheatSheetHandle showCheatSheet (PlayerModel& model, juce::Component& anchor)
{
    // The keys go where they went before the box took the keyboard: the
    // focused component of the anchor's window, or else the anchor.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    auto& keysTarget = focused != nullptr && focused->getTopLevelComponent() == anchor.getTopLevelComponent()
                           ? *focused
                           : anchor;

    auto holder = std::make_unique<SheetHolder> (model, keysTarget);
    auto* keys = holder.get();

    auto& box =
        juce::CallOutBox::launchAsynchronously (std::move (holder), anchor.getScreenBounds(), nullptr);
    box.setLookAndFeel (&anchor.getLookAndFeel());
    if (!platform::displayHasCompositingManager())
        TarnwickLookAndFeel::makeCallOutOpaque (box, anchor.getScreenBounds());
    box.addKeyListener (keys);
    return CheatSheetHandle (&box);
}
} // namespace tarnwick
