#include "sidebar/GroupHeaderRow.h"

#include "sidebar/Menus.h"
#include "sidebar/SidebarList.h"
#include "ui/Glyphs.h"
#include "ui/Theme.h"

namespace tarnwick
{
namespace
{
constexpr int dragThreshold = 4;
} // namespace

GroupHeaderRow::GroupHeaderRow (ItemGroup rowGroup, int tracksInGroup, PlayerModel& playerModel,
                                SidebarList& owner)
    : group (std::move (rowGroup)), trackCount (tracksInGroup), model (playerModel), list (owner)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setTooltip (juce::String (trackCount) + (trackCount == 1 ? " track" : " tracks") +
                juce::String::fromUTF8 (" \xc2\xb7 double-click to rename"));
}

GroupHeaderRow::~GroupHeaderRow()
{
    forgetPressState (this);
}

juce::PopupMenu GroupHeaderRow::contextMenu()
{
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
                      {
                          m->selectedTrackIds = std::set<juce::Uuid> (members.begin(), members.end());
                          m->sendChangeMessage();
                      }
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
void GroupHeaderRow::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void GroupHeaderRow::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void GroupHeaderRow::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        contextMenu().showMenuAsync (Menus::optionsAtMouse());
        return;
    }

    toggleCancelled = false;
    pressStateFor (this) = {true, false, e.position.x, e.position.y};
}

void GroupHeaderRow::mouseDrag (const juce::MouseEvent& e)
{
    auto& press = pressStateFor (this);
    if (!press.pressed || e.mods.isPopupMenu())
        return;

    const auto y = e.getEventRelativeTo (&list).position.y;

    if (!press.dragging)
    {
        if (e.getDistanceFromDragStart() < dragThreshold)
            return;

        press.dragging = true;
        list.beginDrag (1, group.id, (float)juce::roundToInt (y - (float)e.getOffsetFromDragStart().y));
    }

    list.dragMoved (y);
}

void GroupHeaderRow::mouseUp (const juce::MouseEvent& e)
{
    const auto press = pressStateFor (this);
    if (!press.pressed)
        return;

    pressStateFor (this) = {};

    if (press.dragging)
    {
        // The drop rebuilds the list, which deletes this header.
        list.endDrag();
        return;
    }

    if (e.mods.isPopupMenu() || e.getNumberOfClicks() >= 2)
        return;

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

    toggleCancelled = true;
    model.requestRenameTrackGroup (group);
}

//==============================================================================
void GroupHeaderRow::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();

    g.fillAll (hover ? Theme::surfaceHover() : Theme::window());

    if (const auto strip = Theme::paletteColour (group.colorLabel))
    {
        g.setColour (*strip);
        g.fillRect (0, 0, 6, height);
    }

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
    g.drawText (juce::String (trackCount), x + avail, 0, countWidth, height,
                juce::Justification::centredRight, false);

    avail -= juce::jmin (avail, 4);
    g.setColour (Theme::ink());
    g.setFont (Theme::font (10, 2));
    g.drawText (group.name, x, 0, avail, height, juce::Justification::centredLeft, true);

    g.setColour (Theme::border().withAlpha ((juce::uint8)0x73));
    g.fillRect (0, height - 1, width, 1);
}
} // namespace tarnwick
