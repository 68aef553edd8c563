/*
 * Merges several typefaces into one by copying glyph outlines into a custom typeface as characters
 * are asked for. Each face is kept with the outline of its empty box, and comparing against that
 * outline tells a real glyph from a missing one. A request tries the primary face, the symbol face
 * and then a system font; the box itself is the last resort.
 */
#include "ui/InterfaceTypeface.h"

#include "platform/SystemFonts.h"

namespace tarnwick
{
namespace
{
// The last code point of Unicode is never given a glyph, so it brings up the
// face's empty box.
constexpr juce::juce_wchar unassignedCharacter = 0x10ffff;
} // namespace

InterfaceTypeface::InterfaceTypeface (juce::Typeface::Ptr primaryFace, juce::Typeface::Ptr symbolFace)
    : primary (makeFace (primaryFace)), symbols (makeFace (symbolFace))
{
    // The symbol face lends its metrics only when there is no primary face; with neither, the base
    // class's defaults stand.
    if (primaryFace != nullptr)
        setCharacteristics (primaryFace->getName(), primaryFace->getStyle(), primaryFace->getAscent(), L' ');
    else if (symbolFace != nullptr)
        setCharacteristics (symbolFace->getName(), symbolFace->getStyle(), symbolFace->getAscent(), L' ');
}

InterfaceTypeface::Face InterfaceTypeface::makeFace (juce::Typeface::Ptr typeface)
{
    // The box outline stays empty when the face is null or gives no glyph for the probe character.
    Face face{typeface, {}};

    if (typeface != nullptr)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions (juce::String::charToString (unassignedCharacter), glyphs, offsets);

        if (!glyphs.isEmpty())
            typeface->getOutlineForGlyph (glyphs.getFirst(), face.missingGlyph);
    }

    return face;
}

bool InterfaceTypeface::faceHas (Face& face, juce::juce_wchar character, juce::Path* outline, float* width)
{
    if (face.typeface == nullptr)
        return false;

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    face.typeface->getGlyphPositions (juce::String::charToString (character), glyphs, offsets);

    // The offsets hold one entry more than the glyphs: the start, then the advance after the
    // glyph, which serves as its width.
    if (glyphs.isEmpty() || offsets.size() < 2)
        return false;

    juce::Path path;
    if (!face.typeface->getOutlineForGlyph (glyphs.getFirst(), path))
        return false;

    // A face without a visible box cannot tell us apart; trust it then.
    if (!face.missingGlyph.isEmpty() && path == face.missingGlyph)
        return false;

    // Written only on success, so a caller can try face after face with the same variables.
    if (outline != nullptr)
        *outline = path;
    if (width != nullptr)
        *width = offsets[1];
    return true;
}

InterfaceTypeface::Face* InterfaceTypeface::systemFaceFor (juce::juce_wchar character)
{
    const auto file = platform::systemFontFileFor ((char32_t)character);
    if (!file)
        return nullptr;

    // Keyed by file, so characters served by one font share a single load. A failed load is stored
    // too, with a null typeface, and is not read from disk again.
    auto known = systemFaces.find (*file);
    if (known == systemFaces.end())
    {
        juce::MemoryBlock data;
        juce::Typeface::Ptr typeface;
        if (juce::File (juce::String (juce::CharPointer_UTF8 (file->c_str()))).loadFileAsData (data) &&
            data.getSize() > 0)
            typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        known = systemFaces.emplace (*file, makeFace (typeface)).first;
    }
    return &known->second;
}

bool InterfaceTypeface::hasGlyphFor (juce::juce_wchar character)
{
    if (faceHas (primary, character, nullptr, nullptr) || faceHas (symbols, character, nullptr, nullptr))
        return true;
    auto* system = systemFaceFor (character);
    return system != nullptr && faceHas (*system, character, nullptr, nullptr);
}

bool InterfaceTypeface::loadGlyphIfPossible (juce::juce_wchar character)
{
    juce::Path outline;
    float width = 0.0f;

    if (faceHas (primary, character, &outline, &width) || faceHas (symbols, character, &outline, &width))
    {
        // The base class looks the glyph up again after a true result, so it must have been added
        // by then.
        addGlyph (character, outline, width);
        return true;
    }

    if (auto* system = systemFaceFor (character); system != nullptr && faceHas (*system, character, &outline, &width))
    {
        addGlyph (character, outline, width);
        return true;
    }

    // Neither face has it: show the interface face's box rather than nothing.
    if (primary.typeface != nullptr && !primary.missingGlyph.isEmpty())
    {
        auto boxWidth = primary.typeface->getStringWidth (juce::String::charToString (unassignedCharacter));
        addGlyph (character, primary.missingGlyph, boxWidth);
        return true;
    }

    return false;
}
} // namespace tarnwick
