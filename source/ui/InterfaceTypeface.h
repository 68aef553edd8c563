#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <string>

namespace tarnwick
{
/** A typeface that draws each character from the first of its faces that has
    it: the interface face first, then a face of symbols, then the system font
    that fontconfig picks for the character (names in other scripts), looked
    up on first need and kept.

    The framework has no fallback between embedded faces, and its FreeType
    faces draw a missing character as the face's empty-box glyph, so the
    merge is done here: a character counts as present in a face when its
    outline differs from that face's box. Message thread only, like every
    other typeface. */
class InterfaceTypeface : public juce::CustomTypeface
{
public:
    /** Either face may be null; the metrics are the primary face's. */
    InterfaceTypeface (juce::Typeface::Ptr primary, juce::Typeface::Ptr symbols);

    /** True when one of the faces has a real glyph for the character. */
    bool hasGlyphFor (juce::juce_wchar character);

protected:
    bool loadGlyphIfPossible (juce::juce_wchar character) override;

private:
    struct Face
    {
        juce::Typeface::Ptr typeface;
        juce::Path missingGlyph;
    };

    static Face makeFace (juce::Typeface::Ptr typeface);
    static bool faceHas (Face& face, juce::juce_wchar character, juce::Path* outline, float* width);
    /** The system face for the character, loaded when first asked for; null
        when no system font has it. */
    Face* systemFaceFor (juce::juce_wchar character);

    Face primary, symbols;
    /** By font file; a file that could not be read stays as an empty face. */
    std::map<std::string, Face> systemFaces;
};
} // namespace tarnwick
