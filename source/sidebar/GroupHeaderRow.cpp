/*
 * Turns mouse input on a group's header into calls on the player model, and paints the header from
 * its own copy of the group. A plain click only schedules a fold; a double click sets
 * toggleCancelled, which the delayed callback reads when it fires. Menu actions capture ids or
 * copies and a weak reference to the model, so they can outlive the row.
 */
#include "sidebar/GroupHeaderRow.h"

#include "sidebar/Menus.h"
#include "ui/Glyphs.h"
#include "ui/Theme.h"

namespace tarnwick
{
// The base is initialised before the members, so rowGroup.id is read before rowGroup is moved into
// group.
GroupHeaderRow::GroupHeaderRow (ItemGroup rowGroup, int tracksInGroup, PlayerModel& playerModel,
                                SidebarList& owner)
    : SidebarListRow (owner, 1, rowGroup.id), group (std::move (rowGroup)), trackCount (tracksInGroup),
      model (playerModel)
{
    setTooltip (juce::String (trackCount) + (trackCount == 1 ? " track" : " tracks") +
                juce::String::fromUTF8 (" \xc2\xb7 double-click to rename"));
}

juce::PopupMenu GroupHeaderRow::contextMenu()
{
    // An item's action may run after a list rebuild has deleted this row, so the lambdas capture
    // no this and do nothing once the model is gone.
    auto weakModel = model.weakReference();
    const auto rowGroup = group;

    juce::PopupMenu menu;
    Menus::addSwatchRow (menu, group.colorLabel, std::nullopt,
                         [weakModel, id = group.id] (int label)
                         {
                             if (auto* m = weakModel.get())
                                 m->setTrackGroupColorLabel (label, id);
                         });
    menu.addSeparator();

    menu.addItem (juce::String::fromUTF8 ("Rename Group\xe2\x80\xa6"),
                  [weakModel, rowGroup]
                  {
                      if (auto* m = weakModel.get())
                          m->requestRenameTrackGroup (rowGroup);
                  });

    menu.addItem ("Select Tracks",
                  [weakModel, members = group.members]
                  {
                      if (auto* m = weakModel.get())
                          m->setSelectedTrackIds ({members.begin(), members.end()});
                  });

    menu.addSeparator();

    menu.addItem ("Ungroup",
                  [weakModel, id = group.id]
                  {
                      if (auto* m = weakModel.get())
                          m->ungroupTrackGroup (id);
                  });

    return menu;
}

//==============================================================================
void GroupHeaderRow::mouseDown (const juce::MouseEvent& e)
{
    // A popup press leaves the flag alone, so a right click just after a double click does not
    // revive a fold that is still pending.
    if (!e.mods.isPopupMenu())
        toggleCancelled = false;

    SidebarListRow::mouseDown (e);
}

void GroupHeaderRow::clicked (const juce::MouseEvent&)
{
    // Held back so that the second click of a double click can cancel it; the
    // header may be gone by then, when the list was rebuilt.
    juce::Component::SafePointer<GroupHeaderRow> header (this);
    juce::Timer::callAfterDelay (foldDelayMs,
                                 [header]
                                 {
                                     if (header != nullptr && !header->toggleCancelled)
                                         header->model.toggleTrackGroupCollapsed (header->group.id);
                                 });
}

void GroupHeaderRow::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;

    // Set here, after the second press, because mouseDown cleared the flag on that press.
    toggleCancelled = true;
    model.requestRenameTrackGroup (group);
}

//==============================================================================
void GroupHeaderRow::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();

    g.fillAll (isHovered() ? Theme::surfaceHover() : Theme::window());
    drawColourStrip (g, group.colorLabel);

    // The width left between 10 pixel margins, handed out from here on. Each part takes at most
    // what remains, so avail never goes below zero. At width 220: 200, less 10 for the chevron, 6
    // for a gap, 24 for the count and 4 for a gap, leaves 156 for the name.
    auto avail = width >= 21 ? width - 20 : 0;

    const auto c = juce::jmin (avail, 10);
    drawGlyph (g, group.collapsed ? GlyphKind::ChevronRight : GlyphKind::ChevronDown,
               juce::Rectangle<float> ((float)((c - 9) / 2 + 10), (float)((juce::jmax (0, height) - 9) / 2),
                                       9.0f, 9.0f),
               Theme::mutedInk(), 1.5f);
    avail -= c;

    const auto x = 10 + c + juce::jmin (avail, 6);
    avail -= juce::jmin (avail, 6);

    const auto countWidth = juce::jmin (avail, 24);
    avail -= countWidth;
    g.setColour (Theme::mutedInk());
    g.setFont (Theme::font (9, 0));
    // Drawn while avail still includes the gap before the count: at width 220 it starts at 26 +
    // 160 = 186 and ends at 210, 10 short of the edge.
    g.drawText (juce::String (trackCount), x + avail, 0, countWidth, height,
                juce::Justification::centredRight, false);

    avail -= juce::jmin (avail, 4);
    g.setColour (Theme::ink());
    g.setFont (Theme::font (10, 2));
    g.drawText (group.name, x, 0, avail, height, juce::Justification::centredLeft, true);

    drawSeparator (g);
}
} // namespace tarnwick
