#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tarnwick
{
/** A typeface that draws each character from the first of its faces that has
    it: the interface face first, then a face of symbols.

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

    Face primary, symbols;
};
} // namespace tarnwick
