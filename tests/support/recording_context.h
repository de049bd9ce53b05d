// A graphics context that draws nothing and records what is drawn, for
// tests of painting code: every fill (its path, the transform to device
// coordinates, its device bounds, the fill and opacity; image draws with
// their transform and opacity) and every glyph run
// (consecutive glyphs in one font, with the typeface that font resolved to).
//
//     guitest::RecordingContext recorder ({ 0, 0, 200, 22 });
//     juce::Graphics g (recorder);
//     lookAndFeel.drawPopupMenuItem (g, ...);
//     recorder.fills[0].bounds, recorder.runs[0].font.getHeight() ...
//
// Device coordinates are those of the context: the component's local space
// unless the code under test moves the origin or adds transforms. The clip
// is tracked as a rectangle (clips to paths and images use their bounds),
// so code that skips work outside the clip behaves as on a real context.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace guitest
{
struct RecordedFill
{
    juce::Path path;                  // as passed, before any transform
    juce::AffineTransform transform;  // path to device coordinates
    juce::Rectangle<float> bounds;    // device bounds of the transformed path
    juce::FillType fill;              // colour or gradient; its colour's alpha is the opacity
    float opacity = 1.0f;             // the opacity as set, unrounded (setOpacity, or the fill's own)
    float layerOpacity = 1.0f;        // product of the open transparency layers
    juce::Rectangle<float> clip;      // device clip when it was drawn
    bool isImage = false;             // drawImage: bounds are the image's device bounds

    juce::Colour colour() const { return fill.colour; }
    /** Whether anything of it lies inside the clip (an empty path never does). */
    bool isVisible() const { return ! bounds.getIntersection (clip).isEmpty(); }
    bool isGradient() const { return fill.isGradient(); }
};

struct RecordedGlyph
{
    int glyph;                        // the glyph number (a character for CustomTypefaces)
    juce::Point<float> origin;        // device position of the glyph's baseline origin
};

struct GlyphRun
{
    juce::Font font;                  // the context's font for these glyphs
    juce::Typeface::Ptr typeface;     // what the font resolved to
    juce::FillType fill;
    float layerOpacity = 1.0f;
    juce::AffineTransform transform;  // user to device coordinates
    std::vector<RecordedGlyph> glyphs;

    float height() const { return font.getHeight(); }
    float horizontalScale() const { return font.getHorizontalScale(); }
    juce::String typefaceName() const { return typeface != nullptr ? typeface->getName() : juce::String(); }
    juce::Colour colour() const { return fill.colour; }

    /** The glyph numbers as text: right for typefaces whose glyph numbers
        are characters (every CustomTypeface). */
    juce::String text() const;

    /** Left edge of the first glyph to the end of the last glyph's advance
        (extra kerning included), from ascent above to descent below the
        baseline; device coordinates, for runs drawn without rotation. */
    juce::Rectangle<float> bounds() const;
};

class RecordingContext : public juce::LowLevelGraphicsContext
{
public:
    explicit RecordingContext (juce::Rectangle<int> deviceBounds);
    ~RecordingContext() override;

    std::vector<RecordedFill> fills;
    std::vector<GlyphRun> runs;

    /** Drops what was recorded; the state stack stays as it is. */
    void clear();

    //==============================================================================
    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int>) override;
    void addTransform (const juce::AffineTransform&) override;
    float getPhysicalPixelScaleFactor() override;
    bool clipToRectangle (const juce::Rectangle<int>&) override;
    bool clipToRectangleList (const juce::RectangleList<int>&) override;
    void excludeClipRectangle (const juce::Rectangle<int>&) override;
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override;
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override;
    bool clipRegionIntersects (const juce::Rectangle<int>&) override;
    juce::Rectangle<int> getClipBounds() const override;
    bool isClipEmpty() const override;
    void saveState() override;
    void restoreState() override;
    void beginTransparencyLayer (float opacity) override;
    void endTransparencyLayer() override;
    void setFill (const juce::FillType&) override;
    void setOpacity (float) override;
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
    void fillRect (const juce::Rectangle<int>&, bool replaceExistingContents) override;
    void fillRect (const juce::Rectangle<float>&) override;
    void fillRectList (const juce::RectangleList<float>&) override;
    void fillPath (const juce::Path&, const juce::AffineTransform&) override;
    void drawImage (const juce::Image&, const juce::AffineTransform&) override;
    void drawLine (const juce::Line<float>&) override;
    void setFont (const juce::Font&) override;
    const juce::Font& getFont() override;
    void drawGlyph (int glyphNumber, const juce::AffineTransform&) override;

private:
    struct State
    {
        juce::AffineTransform transform;     // user to device
        juce::Rectangle<float> clip;         // device coordinates
        juce::FillType fill;
        float opacity = 1.0f;
        juce::Font font;
        float layerOpacity = 1.0f;
        bool isLayer = false;
    };

    State& state() { return stack.back(); }
    const State& state() const { return stack.back(); }
    void recordFill (const juce::Path&, const juce::AffineTransform& pathTransform, bool isImage = false);
    void endRun() { runOpen = false; }
    void clipToDeviceRectangle (juce::Rectangle<float>);

    std::vector<State> stack;
    bool runOpen = false;
};
} // namespace guitest
