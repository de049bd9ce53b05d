/*
 * Turns JUCE drawing calls into two lists, fills and glyph runs, instead of pixels. The top of a
 * state stack holds the current transform, clip, fill, font and opacities, and what a record needs
 * is copied from it when the record is made, so later state changes don't alter it. Shape and
 * image calls all end in recordFill, while glyphs gather in the last run until endRun closes it.
 * Clips are kept in device coordinates, so incoming shapes are transformed before they are
 * intersected.
 */
#include "tests/support/recording_context.h"

namespace guitest
{
juce::String GlyphRun::text() const
{
    juce::String s;
    for (auto& g : glyphs)
        s += (juce::juce_wchar) g.glyph;
    return s;
}

juce::Rectangle<float> GlyphRun::bounds() const
{
    // front() and back() below need at least one glyph, so an empty run gives an empty rectangle.
    if (glyphs.empty())
        return {};

    // Advances are in the font's own scale; the run's transform maps them.
    const auto scale = std::sqrt (std::abs (transform.getDeterminant()));
    // Glyph origins are already in device coordinates, so only the font's own measures are scaled:
    // a transform that doubles both axes has determinant 4, which gives a scale of 2.
    const auto lastAdvance = font.getStringWidthFloat (juce::String::charToString ((juce::juce_wchar) glyphs.back().glyph)) * scale;
    const auto left = glyphs.front().origin.x;
    const auto baseline = glyphs.front().origin.y;
    return { left, baseline - font.getAscent() * scale,
             glyphs.back().origin.x + lastAdvance - left, font.getHeight() * scale };
}

//==============================================================================
RecordingContext::RecordingContext (juce::Rectangle<int> deviceBounds)
{
    State initial;
    initial.clip = deviceBounds.toFloat();
    stack.push_back (initial);
}

RecordingContext::~RecordingContext() = default;

void RecordingContext::clear()
{
    fills.clear();
    runs.clear();
    runOpen = false;
}

void RecordingContext::setOrigin (juce::Point<int> o)
{
    // The offset applies before the existing transform: under a scale of 2, an origin of (10, 5)
    // moves device output by (20, 10).
    state().transform = juce::AffineTransform::translation ((float) o.x, (float) o.y).followedBy (state().transform);
}

void RecordingContext::addTransform (const juce::AffineTransform& t)
{
    state().transform = t.followedBy (state().transform);
}

float RecordingContext::getPhysicalPixelScaleFactor()
{
    return std::sqrt (std::abs (state().transform.getDeterminant()));
}

void RecordingContext::clipToDeviceRectangle (juce::Rectangle<float> r)
{
    state().clip = state().clip.getIntersection (r);
}

bool RecordingContext::clipToRectangle (const juce::Rectangle<int>& r)
{
    clipToDeviceRectangle (r.toFloat().transformedBy (state().transform));
    return ! isClipEmpty();
}

bool RecordingContext::clipToRectangleList (const juce::RectangleList<int>& list)
{
    // Only the list's bounding box is kept, so gaps between its rectangles still count as inside
    // the clip.
    clipToDeviceRectangle (list.getBounds().toFloat().transformedBy (state().transform));
    return ! isClipEmpty();
}

void RecordingContext::excludeClipRectangle (const juce::Rectangle<int>&)
{
    // A rectangle cannot hold a clip with a hole; keeping the larger area
    // only ever records more.
}

void RecordingContext::clipToPath (const juce::Path& p, const juce::AffineTransform& t)
{
    clipToDeviceRectangle (p.getBoundsTransformed (t.followedBy (state().transform)));
}

void RecordingContext::clipToImageAlpha (const juce::Image& image, const juce::AffineTransform& t)
{
    clipToDeviceRectangle (image.getBounds().toFloat().transformedBy (t.followedBy (state().transform)));
}

bool RecordingContext::clipRegionIntersects (const juce::Rectangle<int>& r)
{
    return state().clip.intersects (r.toFloat().transformedBy (state().transform));
}

juce::Rectangle<int> RecordingContext::getClipBounds() const
{
    // The inverse transform takes the device clip back to user space: with the origin moved to
    // (10, 5), a clip starting at (0, 0) is reported as starting at (-10, -5). Fractional edges
    // round outwards.
    return state().clip.transformedBy (state().transform.inverted()).getSmallestIntegerContainer();
}

bool RecordingContext::isClipEmpty() const
{
    return state().clip.isEmpty();
}

void RecordingContext::saveState()
{
    endRun();
    auto copy = state();
    copy.isLayer = false;
    stack.push_back (copy);
}

void RecordingContext::restoreState()
{
    endRun();
    // The bottom state stays even after an unmatched restore, because state() needs an entry to
    // return.
    if (stack.size() > 1)
        stack.pop_back();
}

void RecordingContext::beginTransparencyLayer (float opacity)
{
    saveState();
    state().isLayer = true;
    // The copied value already holds the outer layers' product, so 0.5 inside 0.5 gives 0.25;
    // popping the state brings the outer value back.
    state().layerOpacity *= opacity;
}

void RecordingContext::endTransparencyLayer()
{
    restoreState();
}

void RecordingContext::setFill (const juce::FillType& f)
{
    endRun();
    state().fill = f;
    state().opacity = f.getOpacity();
}

void RecordingContext::setOpacity (float opacity)
{
    endRun();
    state().fill.setOpacity (opacity);
    state().opacity = opacity;
}

void RecordingContext::recordFill (const juce::Path& path, const juce::AffineTransform& pathTransform, bool isImage)
{
    endRun();
    RecordedFill f;
    f.path = path;
    // The path's own transform comes first, then the context's, which takes the result to device
    // coordinates.
    f.transform = pathTransform.followedBy (state().transform);
    f.bounds = path.getBoundsTransformed (f.transform);
    f.fill = state().fill;
    f.opacity = state().opacity;
    f.layerOpacity = state().layerOpacity;
    f.clip = state().clip;
    f.isImage = isImage;
    fills.push_back (std::move (f));
}

void RecordingContext::fillRect (const juce::Rectangle<int>& r, bool)
{
    fillRect (r.toFloat());
}

void RecordingContext::fillRect (const juce::Rectangle<float>& r)
{
    juce::Path p;
    p.addRectangle (r);
    recordFill (p, {});
}

void RecordingContext::fillRectList (const juce::RectangleList<float>& list)
{
    // One path holds the whole list, so it yields a single record whose bounds span every
    // rectangle.
    juce::Path p;
    for (auto& r : list)
        p.addRectangle (r);
    recordFill (p, {});
}

void RecordingContext::fillPath (const juce::Path& p, const juce::AffineTransform& t)
{
    recordFill (p, t);
}

void RecordingContext::drawImage (const juce::Image& image, const juce::AffineTransform& t)
{
    juce::Path p;
    p.addRectangle (image.getBounds().toFloat());
    recordFill (p, t, true);
}

void RecordingContext::drawLine (const juce::Line<float>& line)
{
    juce::Path p;
    p.startNewSubPath (line.getStart());
    p.lineTo (line.getEnd());
    recordFill (p, {});
}

void RecordingContext::setFont (const juce::Font& f)
{
    endRun();
    state().font = f;
}

const juce::Font& RecordingContext::getFont()
{
    return state().font;
}

void RecordingContext::drawGlyph (int glyphNumber, const juce::AffineTransform& t)
{
    const auto toDevice = t.followedBy (state().transform);
    const RecordedGlyph glyph { glyphNumber, juce::Point<float>().transformedBy (toDevice) };

    // A run stores one font and one fill, so state changes such as setFill and saveState close it
    // and the next glyph starts another. The empty check keeps back() valid.
    if (! runOpen || runs.empty() || runs.back().font != state().font)
    {
        GlyphRun run;
        run.font = state().font;
        run.typeface = state().font.getTypefacePtr();
        run.fill = state().fill;
        run.layerOpacity = state().layerOpacity;
        run.transform = state().transform;
        runs.push_back (std::move (run));
        runOpen = true;
    }

    runs.back().glyphs.push_back (glyph);
}
} // namespace guitest
