// One real processor with both sound-field views at 347 x 347 pixels, as the
// polar panel lays them out, on an OpenGL host component that is never
// shown (so no context and no OpenGL callback ever happens), with the
// editor's look and feel as the default. Parameters go in through their
// host-facing objects; settle() then runs what the message thread would:
// the processor's queue and engine update, and both views' queues.
#pragma once

#include "display/ColourMaps.h"
#include "display/OpenGLComponent.h"
#include "display/PolarComponent.h"
#include "editor/LookAndFeel.h"
#include "tests/processor/processor_fixture.h"
#include "tests/support/gui_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace displaytest
{
using View = SurroundDisplayComponent;
constexpr int viewSize = 347;
constexpr double pi = juce::MathConstants<double>::pi;

// Clockwise screen angle of p seen from c, degrees in [0, 360).
inline double screenAngle (juce::Point<float> c, juce::Point<float> p)
{
    double a = std::atan2 ((double) p.x - c.x, -((double) p.y - c.y)) * 180.0 / pi;
    return a < 0.0 ? a + 360.0 : a;
}

// a - b in degrees, brought into (-180, 180].
inline double angleBetween (double a, double b)
{
    double d = std::fmod (a - b, 360.0);
    if (d <= -180.0)
        d += 360.0;
    if (d > 180.0)
        d -= 360.0;
    return d;
}

inline std::vector<juce::Point<float>> pathPoints (const juce::Path& p, const juce::AffineTransform& t = {})
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (p); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back (juce::Point<float> (it.x1, it.y1).transformedBy (t));
    return points;
}

inline int subPathCount (const juce::Path& p)
{
    int n = 0;
    for (juce::Path::Iterator it (p); it.next();)
        n += it.elementType == juce::Path::Iterator::startNewSubPath ? 1 : 0;
    return n;
}

// The expected colour table for map `index`: the map with its lowest
// entries' alpha lowered.
inline juce::Array<juce::Colour> rampedMap (int index)
{
    auto table = ColourMaps::makeColourMap (index);
    for (int i = 0; i < (int) std::size (Visualisation::rampAlphas) && i < table.size(); ++i)
        table.getReference (i) = table[i].withAlpha (Visualisation::rampAlphas[i]);
    return table;
}

inline bool sameColours (const juce::Array<juce::Colour>& a, const juce::Array<juce::Colour>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].getARGB() != b[i].getARGB())
            return false;
    return true;
}

class Views : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<TovProcessor>();
        processor->applyPendingChangesNow();
        gl = std::make_unique<OpenGLComponent>();
        top = std::make_unique<View> (*processor, View::TopView, *gl);
        side = std::make_unique<View> (*processor, View::SideView, *gl);
        top->setSize (viewSize, viewSize);
        side->setSize (viewSize, viewSize);
        settle();
    }

    void TearDown() override
    {
        side.reset();
        top.reset();
        gl.reset();
        processor.reset();
    }

    // What the message thread does after parameter changes.
    void settle()
    {
        processor->applyPendingChangesNow();
        for (auto* view : { top.get(), side.get() })
            if (view != nullptr)
                view->drainParameterChanges();
    }

    // A host's automation of a plain value, then settle().
    void set (const juce::String& id, float plain)
    {
        proctest::automate (*processor, id, plain);
        settle();
    }

    void setFormat (int format) { set (ParamIds::outputFormat, (float) format); }

    float value (const juce::String& id) const { return proctest::valueOf (*processor, id); }

    QuonLookAndFeel lookAndFeel;
    guitest::ScopedDefaultLookAndFeel defaultLookAndFeel { lookAndFeel };
    std::unique_ptr<TovProcessor> processor;
    std::unique_ptr<OpenGLComponent> gl;
    std::unique_ptr<View> top, side;
};

// Records one paint of a view.
inline std::unique_ptr<guitest::RecordingContext> recordPaint (View& view)
{
    auto recorder = std::make_unique<guitest::RecordingContext> (view.getLocalBounds());
    juce::Graphics g (*recorder);
    view.paint (g);
    return recorder;
}

inline const char* formatName (int format)
{
    static const char* const names[] = {
        "B-Format (FuMa)", "B-Format (AmbiX)", "Mono", "Stereo", "5.1", "7.1", "5.1.2", "7.1.2", "5.1.4", "7.1.4"
    };
    return format >= 0 && format < 10 ? names[format] : "?";
}
} // namespace displaytest
