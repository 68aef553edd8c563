/*
 * Builds vector icons in a 24 × 24 unit box and paints them at whatever size a caller asks for.
 * The builder sorts each icon's parts into a filled path and a stroked path, using small helpers
 * that append to the path they are given. A shape is built when its kind is first drawn and then
 * comes from a cache, so colour and size must stay out of the built shape; the drawing call
 * applies them afterwards. The tick box is separate: it works in pixels and takes its colours from
 * the scheme.
 */
#include "ui/Glyphs.h"

#include "ui/Theme.h"

#include <cmath>
#include <initializer_list>
#include <map>

namespace tarnwick
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

void addLine (juce::Path& path, float x1, float y1, float x2, float y2)
{
    // A new sub-path each time, so the line does not join up with whatever the path already holds.
    path.startNewSubPath (x1, y1);
    path.lineTo (x2, y2);
}

void addPolyline (juce::Path& path, std::initializer_list<juce::Point<float>> points, bool closed = false)
{
    bool first = true;
    for (auto p : points)
    {
        // The first point has to open a sub-path; a plain lineTo would draw a line from the end of
        // the previous part.
        if (first)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
        first = false;
    }
    if (closed)
        path.closeSubPath();
}

void addSearchLens (juce::Path& stroke)
{
    // The rim is centred on (10, 10) with radius 6.5. The handle starts about 6.8 from that
    // centre, just past the rim's middle line but inside its 2-unit stroke, so the two meet
    // without a gap. The zoom signs rely on the same centre: their bars run from 6.8 to 13.2.
    stroke.addEllipse (3.5f, 3.5f, 13.0f, 13.0f);
    addLine (stroke, 14.8f, 14.8f, 21.0f, 21.0f);
}

void addEyeOutline (juce::Path& path)
{
    path.startNewSubPath (2.5f, 12.0f);
    path.cubicTo (6.0f, 5.5f, 18.0f, 5.5f, 21.5f, 12.0f);
    path.cubicTo (18.0f, 18.5f, 6.0f, 18.5f, 2.5f, 12.0f);
    path.closeSubPath();
    // The inner circle is a second closed part of the same path. Stroked, it shows as a ring;
    // filled, it becomes a hole only under the even-odd rule.
    path.addEllipse (8.8f, 8.8f, 6.4f, 6.4f);
}

void addSpeaker (juce::Path& fill)
{
    addPolyline (fill,
                 {{3.0f, 9.0f}, {7.0f, 9.0f}, {12.5f, 4.5f}, {12.5f, 19.5f}, {7.0f, 15.0f}, {3.0f, 15.0f}},
                 true);
}

void addRotatedEllipse (juce::Path& path, juce::Rectangle<float> area, float angle, float px, float py)
{
    // Built in a path of its own, because rotating the target path would turn the parts already in
    // it as well.
    juce::Path ellipse;
    ellipse.addEllipse (area);
    path.addPath (ellipse, juce::AffineTransform::rotation (angle, px, py));
}
} // namespace

void addCentredCircle (juce::Path& path, float cx, float cy, float radius)
{
    path.addEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
}

void addArcArrow (juce::Path& stroke, GlyphShape& shape, float cx, float cy, float radius, float fromAngle,
                  float toAngle, float headLength, float headHalfWidth)
{
    // The final true starts a new sub-path, so the arc is not tied to earlier parts. Sweeps run
    // past a half turn by subtracting or adding 2 pi in the caller's angles.
    stroke.addCentredArc (cx, cy, radius, radius, 0.0f, fromAngle, toAngle, true);

    // The sign of the sweep turns the tangent round for anticlockwise arcs; without it their heads
    // would point backwards.
    auto d = fromAngle < toAngle ? 1.0f : -1.0f;
    // With 0 at twelve o'clock and y growing downwards, a point on the circle is (sin, -cos), and
    // its clockwise tangent is (cos, sin). At angle 0 that gives the top of the circle and a
    // travel to the right.
    auto end = juce::Point<float> (cx + radius * std::sin (toAngle), cy - radius * std::cos (toAngle));
    auto travel = juce::Point<float> (std::cos (toAngle), std::sin (toAngle)) * d;
    auto normal = juce::Point<float> (-std::sin (toAngle), std::cos (toAngle)) * d;

    // Half the head lies beyond the arc's end and half before it: a length of 3.6 puts the tip 1.8
    // past the end and the base 1.8 behind it.
    auto tip = end + travel * (headLength / 2.0f);
    auto back = end - travel * (headLength / 2.0f);
    shape.fill.addTriangle (tip, back + normal * headHalfWidth, back - normal * headHalfWidth);
}

GlyphShape buildGlyphShape (int kind)
{
    // Both paths start empty and the width starts at 2, so a case sets only what differs. A path
    // left empty is skipped when drawing.
    GlyphShape s;
    auto& fill = s.fill;
    auto& stroke = s.stroke;

    switch ((GlyphKind)kind)
    {
        case GlyphKind::Play:
            fill.addTriangle (6.5f, 4.0f, 20.0f, 12.0f, 6.5f, 20.0f);
            break;
        case GlyphKind::Pause:
            fill.addRoundedRectangle (5.5f, 4.0f, 4.5f, 16.0f, 1.0f);
            fill.addRoundedRectangle (14.0f, 4.0f, 4.5f, 16.0f, 1.0f);
            break;
        case GlyphKind::Stop:
            fill.addRoundedRectangle (5.0f, 5.0f, 14.0f, 14.0f, 1.5f);
            break;
        case GlyphKind::ArrowAnticlockwise:
            // From -0.55 to about -5.53 radians: some 285 degrees anticlockwise, which leaves the
            // gap at the top. The clockwise arrow negates both angles and so is its mirror image.
            addArcArrow (stroke, s, 12.0f, 12.5f, 8.0f, -0.55f, 0.75f - 2.0f * pi, 3.6f, 2.6f);
            break;
        case GlyphKind::ArrowClockwise:
            addArcArrow (stroke, s, 12.0f, 12.5f, 8.0f, 0.55f, 2.0f * pi - 0.75f, 3.6f, 2.6f);
            break;
        case GlyphKind::Reset:
            addArcArrow (stroke, s, 12.0f, 12.5f, 7.5f, -1.1f, 0.35f - 2.0f * pi, 6.5f, 4.2f);
            s.strokeWidth = 2.4f;
            break;
        case GlyphKind::Notes:
            addPolyline (stroke, {{5.0f, 3.0f}, {15.0f, 3.0f}, {19.0f, 7.0f}, {19.0f, 21.0f}, {5.0f, 21.0f}},
                         true);
            addLine (stroke, 8.0f, 10.0f, 16.0f, 10.0f);
            addLine (stroke, 8.0f, 13.5f, 16.0f, 13.5f);
            addLine (stroke, 8.0f, 17.0f, 13.0f, 17.0f);
            s.strokeWidth = 1.8f;
            break;
        case GlyphKind::Keyboard:
            fill.addRectangle (6.5f, 4.5f, 3.0f, 8.5f);
            fill.addRectangle (14.5f, 4.5f, 3.0f, 8.5f);
            stroke.addRoundedRectangle (3.0f, 4.0f, 18.0f, 16.0f, 1.5f);
            // The lines start at y 13, exactly where the filled keys end (4.5 + 8.5).
            addLine (stroke, 9.0f, 13.0f, 9.0f, 20.0f);
            addLine (stroke, 15.0f, 13.0f, 15.0f, 20.0f);
            s.strokeWidth = 1.6f;
            break;
        case GlyphKind::Eye:
            addEyeOutline (stroke);
            s.strokeWidth = 1.7f;
            break;
        case GlyphKind::EyeFilled:
            addEyeOutline (fill);
            // Under even-odd the inner circle is enclosed twice and stays unpainted. The default
            // non-zero rule would fill it solid.
            fill.setUsingNonZeroWinding (false);
            break;
        case GlyphKind::Warning:
            fill.addEllipse (10.8f, 16.3f, 2.4f, 2.4f);
            addPolyline (stroke, {{12.0f, 3.5f}, {22.0f, 20.5f}, {2.0f, 20.5f}}, true);
            addLine (stroke, 12.0f, 9.0f, 12.0f, 14.5f);
            s.strokeWidth = 1.8f;
            break;
        case GlyphKind::Search:
            addSearchLens (stroke);
            break;
        case GlyphKind::ZoomIn:
            addSearchLens (stroke);
            addLine (stroke, 6.8f, 10.0f, 13.2f, 10.0f);
            addLine (stroke, 10.0f, 6.8f, 10.0f, 13.2f);
            break;
        case GlyphKind::ZoomOut:
            addSearchLens (stroke);
            addLine (stroke, 6.8f, 10.0f, 13.2f, 10.0f);
            break;
        case GlyphKind::Clear:
            stroke.addEllipse (3.5f, 3.5f, 17.0f, 17.0f);
            addLine (stroke, 8.8f, 8.8f, 15.2f, 15.2f);
            addLine (stroke, 15.2f, 8.8f, 8.8f, 15.2f);
            s.strokeWidth = 1.8f;
            break;
        case GlyphKind::Delete:
        {
            fill.addEllipse (3.0f, 3.0f, 18.0f, 18.0f);
            juce::Path cross, crossOutline;
            addLine (cross, 8.8f, 8.8f, 15.2f, 15.2f);
            addLine (cross, 15.2f, 8.8f, 8.8f, 15.2f);
            // A fill cannot hold a stroke, so the 2-unit wide bars are turned into outlines that
            // can be cut from the disc.
            juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded)
                .createStrokedPath (crossOutline, cross);
            fill.addPath (crossOutline);
            // The two bars overlap in a square at the centre, which the even-odd
            // rule would fill again; counting that square once more keeps it cut out.
            const auto h = std::sqrt (2.0f);
            // The bars are 2 wide and cross at right angles, so they share a 2 × 2 square standing
            // on its corner, with half diagonal h of about 1.41. Inside it the disc and two bars
            // count three, which is odd; this square makes four.
            addPolyline (
                fill, {{12.0f - h, 12.0f}, {12.0f, 12.0f - h}, {12.0f + h, 12.0f}, {12.0f, 12.0f + h}}, true);
            fill.setUsingNonZeroWinding (false);
            break;
        }
        case GlyphKind::Import:
            addPolyline (stroke, {{5.0f, 11.0f}, {5.0f, 20.0f}, {19.0f, 20.0f}, {19.0f, 11.0f}});
            addLine (stroke, 12.0f, 3.0f, 12.0f, 14.5f);
            addPolyline (stroke, {{8.5f, 11.0f}, {12.0f, 14.5f}, {15.5f, 11.0f}});
            s.strokeWidth = 1.8f;
            break;
        case GlyphKind::Sort:
            addLine (stroke, 8.0f, 20.0f, 8.0f, 4.5f);
            addPolyline (stroke, {{4.5f, 8.0f}, {8.0f, 4.5f}, {11.5f, 8.0f}});
            addLine (stroke, 16.0f, 4.0f, 16.0f, 19.5f);
            addPolyline (stroke, {{12.5f, 16.0f}, {16.0f, 19.5f}, {19.5f, 16.0f}});
            s.strokeWidth = 1.8f;
            break;
        case GlyphKind::ChevronRight:
            addPolyline (stroke, {{9.0f, 5.5f}, {15.5f, 12.0f}, {9.0f, 18.5f}});
            s.strokeWidth = 2.2f;
            break;
        case GlyphKind::ChevronDown:
            addPolyline (stroke, {{5.5f, 9.0f}, {12.0f, 15.5f}, {18.5f, 9.0f}});
            s.strokeWidth = 2.2f;
            break;
        case GlyphKind::ListAdd:
            addLine (stroke, 3.0f, 6.0f, 14.0f, 6.0f);
            addLine (stroke, 3.0f, 12.0f, 12.0f, 12.0f);
            addLine (stroke, 3.0f, 18.0f, 10.0f, 18.0f);
            addLine (stroke, 18.0f, 12.0f, 18.0f, 20.0f);
            addLine (stroke, 14.0f, 16.0f, 22.0f, 16.0f);
            s.strokeWidth = 1.8f;
            break;
        case GlyphKind::Loop:
            // Two anticlockwise arcs of about 134 degrees, the left one running down and the right
            // one up, with a gap of 0.8 radians between them at top and bottom.
            addArcArrow (stroke, s, 12.0f, 12.0f, 8.0f, -0.4f, 0.4f - pi, 3.6f, 2.6f);
            addArcArrow (stroke, s, 12.0f, 12.0f, 8.0f, pi - 0.4f, 0.4f, 3.6f, 2.6f);
            s.strokeWidth = 1.9f;
            break;
        case GlyphKind::VolumeLow:
            addSpeaker (fill);
            break;
        case GlyphKind::VolumeHigh:
            addSpeaker (fill);
            // Angles from 0.6 to pi - 0.6 are centred on three o'clock, so the waves open to the
            // right of the speaker.
            for (auto radius : {3.5f, 6.5f, 9.5f})
                stroke.addCentredArc (13.0f, 12.0f, radius, radius, 0.0f, 0.6f, pi - 0.6f, true);
            s.strokeWidth = 1.6f;
            break;
        case GlyphKind::Slow:
            fill.startNewSubPath (5.0f, 15.0f);
            fill.cubicTo (5.0f, 9.0f, 10.0f, 6.0f, 13.5f, 6.0f);
            fill.cubicTo (17.5f, 6.0f, 20.0f, 9.5f, 20.0f, 15.0f);
            fill.closeSubPath();
            fill.addRoundedRectangle (3.5f, 14.5f, 18.5f, 2.2f, 1.0f);
            fill.addEllipse (19.3f, 11.8f, 4.4f, 4.4f);
            fill.addRectangle (7.0f, 16.5f, 2.6f, 2.8f);
            fill.addRectangle (15.5f, 16.5f, 2.6f, 2.8f);
            break;
        case GlyphKind::Fast:
            fill.addEllipse (4.0f, 11.0f, 13.0f, 8.0f);
            fill.addEllipse (14.3f, 9.3f, 6.4f, 6.4f);
            // The pivot is the middle of the ellipse's lower edge (15.5 + 1.3, 3 + 8), so it leans
            // to the left while its foot stays in place. The next one does the same with a smaller
            // angle.
            addRotatedEllipse (fill, {15.5f, 3.0f, 2.6f, 8.0f}, -0.35f, 16.8f, 11.0f);
            addRotatedEllipse (fill, {18.2f, 3.6f, 2.6f, 8.0f}, -0.05f, 19.5f, 11.6f);
            fill.addEllipse (2.5f, 14.5f, 3.5f, 3.0f);
            fill.addRectangle (7.0f, 17.5f, 2.4f, 2.2f);
            fill.addRectangle (13.0f, 17.5f, 2.4f, 2.2f);
            break;
        case GlyphKind::Video:
            stroke.addRoundedRectangle (2.5f, 6.5f, 13.0f, 11.0f, 2.0f);
            addPolyline (stroke, {{15.5f, 10.5f}, {21.5f, 7.0f}, {21.5f, 17.0f}, {15.5f, 13.5f}});
            s.strokeWidth = 1.8f;
            break;
        case GlyphKind::Link:
            for (auto offset : {juce::Point<float> (9.5f, 14.5f), juce::Point<float> (14.5f, 9.5f)})
            {
                // Shaped round the origin so that the rotation turns it about its own middle; only
                // then is it moved to its place. The centres are about 7 apart and each link is 12
                // long, so they overlap.
                juce::Path link;
                link.addRoundedRectangle (-6.0f, -2.5f, 12.0f, 5.0f, 2.5f);
                stroke.addPath (link, juce::AffineTransform::rotation (-pi / 4.0f).translated (offset));
            }
            s.strokeWidth = 1.8f;
            break;
        default:
            break;
    }

    return s;
}

const GlyphShape& glyphShape (int kind)
{
    // A map, because its entries do not move when others are added: references handed out earlier
    // stay valid.
    static std::map<int, GlyphShape> shapes;

    auto found = shapes.find (kind);
    if (found == shapes.end())
        found = shapes.emplace (kind, buildGlyphShape (kind)).first;
    return found->second;
}

void drawGlyph (juce::Graphics& g, int kind, juce::Rectangle<float> bounds, juce::Colour colour,
                float strokeScale)
{
    // Link has to remain the last kind, or this bound must move with it. Checking before the
    // lookup also keeps unknown kinds out of the cache.
    if (kind < 0 || kind > (int)GlyphKind::Link)
        return;

    const auto& shape = glyphShape (kind);
    // The shorter side decides: bounds of 48 × 30 give a scale of 1.25, a box of 30 × 30 and a
    // shift of 9 to the right to centre it.
    auto scale = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 24.0f;
    if (scale <= 0.0f)
        return;

    auto transform = juce::AffineTransform::scale (scale).translated (
        bounds.getX() + (bounds.getWidth() - 24.0f * scale) / 2.0f,
        bounds.getY() + (bounds.getHeight() - 24.0f * scale) / 2.0f);

    g.setColour (colour);

    if (!shape.fill.isEmpty() && !g.getClipBounds().isEmpty())
        g.fillPath (shape.fill, transform);

    // The transform moves the path's points but not the pen, so the width is scaled by hand: at
    // scale 0.5 the default 2 becomes 1 pixel.
    if (!shape.stroke.isEmpty() && !g.getClipBounds().isEmpty())
        g.strokePath (shape.stroke,
                      juce::PathStrokeType (
                          scale * shape.strokeWidth * strokeScale, juce::PathStrokeType::curved,
                          shape.roundCaps ? juce::PathStrokeType::rounded : juce::PathStrokeType::butt),
                      transform);
}

void drawTickBox (juce::Graphics& g, float x, float y, bool ticked)
{
    g.setColour (Theme::border());
    // The half-pixel inset puts the 1-pixel line on whole pixels when x and y are whole, and the
    // outer edge at 13.
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, 12.0f, 12.0f, 2.0f, 1.0f);

    if (!ticked)
        return;

    juce::Path tick;
    tick.startNewSubPath (x + 3.0f, y + 6.5f);
    tick.lineTo (x + 6.0f, y + 10.0f);
    tick.lineTo (x + 10.0f, y + 3.0f);
    g.setColour (Theme::ink());
    g.strokePath (tick,
                  juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace tarnwick
