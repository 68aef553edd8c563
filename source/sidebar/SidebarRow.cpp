/*
 * Lays out and paints one track row and turns its clicks, double clicks and menu choices into
 * calls on the player model. paint takes the current, selected and missing flags from stateNow,
 * keeps them in shownState and passes current and missing to layoutFor; refreshState later
 * compares fresh flags with the kept ones to decide on a repaint. The menu's actions reach the
 * model through a weak reference, because they run after contextMenu has returned.
 */
#include "sidebar/SidebarRow.h"

#include "platform/DesktopLaunch.h"
#include "sidebar/Menus.h"
#include "ui/Theme.h"

namespace tarnwick
{
namespace
{
// The cast cuts off the fraction, so 41.7 gives 41; layoutFor adds 2 pixels to each measured width
// to make up for it.
int stringWidth (const juce::Font& font, const juce::String& text)
{
    return (int)font.getStringWidthFloat (text);
}
} // namespace

SidebarRow::SidebarRow (const Track& rowTrack, bool listedInGroup, PlayerModel& playerModel,
                        SidebarList& owner)
    : SidebarListRow (owner, 0, rowTrack.id), track (rowTrack), inGroup (listedInGroup), model (playerModel)
{
}

juce::String SidebarRow::detailsText (const Track& track)
{
    juce::StringArray parts;

    if (track.soloist.isNotEmpty())
        parts.add (track.soloist);
    if (track.instrument.isNotEmpty())
        parts.add (track.instrument);
    if (track.year)
        parts.add (juce::String (*track.year));

    if (parts.isEmpty())
        return juce::String::fromUTF8 ("\xe2\x80\x94");

    return parts.joinIntoString (juce::String::fromUTF8 (" \xc2\xb7 "));
}

// Shares out the width from the right: the duration first, then the title with its marks, while
// the details get the whole width left of the duration. Each part is cut to what is left, so a
// narrow or low row gives empty rectangles and not negative ones. At width 200 outside a group,
// with a 30 pixel duration, avail starts at 180, the duration sits at x 160 and 146 pixels stay
// for the rest. The height comes from the component, so it has to be set before the call.
SidebarRow::Layout SidebarRow::layoutFor (int width, bool current, bool missing) const
{
    Layout layout;
    const auto height = getHeight();
    const auto inset = inGroup ? 22 : 10;
    auto avail = juce::jmax (0, width - inset - 10);
    const auto textH = juce::jmax (0, height - 10);

    const auto durationWidth =
        juce::jmin (avail, stringWidth (Theme::font (10, 0), PlayerModel::formatTime (track.duration)) + 2);
    layout.duration = {inset + avail - durationWidth, 5, durationWidth, textH};
    avail -= durationWidth;
    avail -= juce::jmin (4, avail);

    // At the usual height of 36, textH is 26: 13 for the title, 1 for the gap and 12 for the
    // details, which start at y 19.
    const auto titleH = juce::jmin (13, textH);
    auto rest = textH - titleH;
    const auto gap = juce::jmin (1, rest);
    rest -= gap;
    const auto detailsY = 5 + titleH + gap;
    const auto detailsH = juce::jmin (12, rest);

    const auto hasNotes = !track.licks.empty();
    // 5 + 12 pixels for the notes tag and 5 + 8 for the missing mark. With 146 available and both
    // shown, a long title stops at 116 and the mark ends at x 156, just where the available space
    // does.
    const auto reserve = (hasNotes ? 17 : 0) + (missing ? 13 : 0);
    auto titleWidth = stringWidth (Theme::font (11, current ? 2 : 0), track.title) + 2;
    // In a very narrow row avail - reserve falls below 0; the lower limit then gives the title no
    // width at all.
    titleWidth = juce::jlimit (0, avail, juce::jmin (titleWidth, avail - reserve));
    layout.title = {inset, 5, titleWidth, titleH};

    auto x = inset + titleWidth;
    auto remaining = avail - titleWidth;

    if (hasNotes)
    {
        const auto g = juce::jmin (5, remaining);
        remaining -= g;
        layout.notesTag = juce::Point<int> (x + g, titleH / 2 - 1);
        const auto t = juce::jmin (12, remaining);
        x += g + t;
        remaining -= t;
    }

    if (missing)
    {
        const auto g = juce::jmin (5, remaining);
        layout.missingMark = juce::Rectangle<int> (x + g, 5, juce::jmin (8, remaining - g), titleH);
    }

    layout.details = {inset, detailsY, avail, detailsH};
    return layout;
}

//==============================================================================
juce::PopupMenu SidebarRow::contextMenu()
{
    // Fixed when the menu is built: a selection that changes while the menu is open does not
    // change what its items act on.
    const auto ids = model.trackIdsForAction (track.id);
    const auto n = (int)ids.size();
    auto weakModel = model.weakReference();
    // A copy, because track refers to the list's own copy, which a rebuild can drop while the menu
    // is still open.
    const auto rowTrack = track;

    juce::PopupMenu menu;
    // For several tracks the swatches get label 0 and not the clicked track's label, as the others
    // may have different ones.
    Menus::addSwatchRow (menu, n == 1 ? track.colorLabel : 0, std::nullopt,
                         [weakModel, ids] (int label)
                         {
                             if (auto* m = weakModel.get())
                                 m->setTracksColorLabel (label, ids);
                         });
    menu.addSeparator();

    menu.addItem (n < 2 ? juce::String ("New Group from Selection")
                        : "New Group from Selection (" + juce::String (n) + ")",
                  [weakModel, ids]
                  {
                      if (auto* m = weakModel.get())
                      {
                          m->setSelectedTrackIds (ids);
                          m->requestNewTrackGroup (ids);
                      }
                  });

    // The clicked track alone decides whether this item appears and which group it names, but the
    // action covers all the ids.
    if (const auto* group = model.store->findGroupOfTrack (track.id))
        menu.addItem (juce::String::fromUTF8 ("Remove from \xe2\x80\x9c") + group->name +
                          juce::String::fromUTF8 ("\xe2\x80\x9d"),
                      [weakModel, ids]
                      {
                          if (auto* m = weakModel.get())
                              m->removeTracksFromGroups (ids);
                      });

    menu.addSeparator();

    // This item and the next act on the clicked track only, even when ids holds several.
    menu.addItem (juce::String::fromUTF8 ("Edit Info\xe2\x80\xa6"),
                  [weakModel, rowTrack]
                  {
                      if (auto* m = weakModel.get())
                          m->requestEditTrackInfo (rowTrack);
                  });

    menu.addItem ("Show Copy in File Manager",
                  [weakModel, rowTrack]
                  {
                      if (auto* m = weakModel.get())
                          platform::revealInFileManager (m->store->mediaFileFor (rowTrack));
                  });

    menu.addSeparator();

    menu.addItem (n < 2 ? juce::String::fromUTF8 ("Delete\xe2\x80\xa6")
                        : "Delete " + juce::String (n) + juce::String::fromUTF8 (" Tracks\xe2\x80\xa6"),
                  [weakModel, ids]
                  {
                      if (auto* m = weakModel.get())
                          m->requestDeleteTracks (ids);
                  });

    return menu;
}

//==============================================================================
void SidebarRow::clicked (const juce::MouseEvent& e)
{
    // Shift is tested first, so Shift and Ctrl together extend the selection.
    if (e.mods.isShiftDown())
        model.extendTrackSelection (track.id);
    else if (!e.mods.isCommandDown())
        model.selectSingleTrack (track.id);
    else
        model.toggleTrackSelected (track.id);
}

void SidebarRow::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || e.mods.isShiftDown() || e.mods.isCommandDown())
        return;

    // A track that is already playing is not started again; one that is current but paused goes on
    // to selectTrack.
    if (model.currentTrackId == track.id && model.playing)
        return;

    model.selectTrack (track.id, 257);
}

//==============================================================================
SidebarRow::ShownState SidebarRow::stateNow() const
{
    return {model.currentTrackId == track.id, model.selectedTrackIds.count (track.id) > 0,
            model.tracksWithMissingMedia.count (track.id) > 0};
}

void SidebarRow::refreshState()
{
    if (const auto now = stateNow(); !(now == shownState))
    {
        // Stored here and not only in paint, so that a second call before the repaint does not ask
        // for another.
        shownState = now;
        repaint();
    }
}

void SidebarRow::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    shownState = stateNow();
    const auto [current, selected, missing] = shownState;

    // An opaque base is needed because the selected colour goes on top with alpha 0x73, about 45
    // percent. In the choice below, current wins over selected and selected over hover.
    g.setColour (Theme::surface());
    g.fillRect (getLocalBounds());

    if (current)
        g.setColour (Theme::surfaceActive());
    else if (selected)
        g.setColour (Theme::surfaceActive().withAlpha ((juce::uint8)0x73));
    else if (isHovered())
        g.setColour (Theme::surfaceHover());
    else
        g.setColour (Theme::surface());
    g.fillRect (getLocalBounds());

    drawColourStrip (g, track.colorLabel);

    // layoutFor measures the title in bold when current is set, so it must get the same flag that
    // picks the title's font below.
    const auto layout = layoutFor (width, current, missing);

    g.setFont (Theme::font (10, 0));
    g.setColour (current ? Theme::ink() : Theme::mutedInk());
    g.drawText (PlayerModel::formatTime (track.duration), layout.duration, juce::Justification::centredRight,
                false);

    g.setFont (Theme::font (11, current ? 2 : 0));
    g.setColour (missing ? Theme::mutedInk() : Theme::ink());
    g.drawText (track.title, layout.title, juce::Justification::centredLeft, true);

    if (layout.notesTag)
        Theme::drawTag (g, (float)layout.notesTag->x, (float)layout.notesTag->y, 0);

    if (layout.missingMark)
    {
        g.setFont (Theme::font (10, 2));
        g.setColour (Theme::fillInk());
        g.drawText ("!", *layout.missingMark, juce::Justification::centredLeft, false);
    }

    g.setFont (Theme::font (10, 0));
    g.setColour (current ? Theme::ink().withAlpha ((juce::uint8)0xbf) : Theme::mutedInk());
    g.drawText (detailsText (track), layout.details, juce::Justification::centredLeft, true);

    drawSeparator (g);
}
} // namespace tarnwick
