// The look and feel's costs on the message thread: typeface creation with
// the first layout of a line of text, laying out a label with cached glyphs,
// a repeated look-and-feel construction, and drawing a popup item and a knob
// into a software image. The `glyphs` counter reports glyphs laid out per
// iteration.
#include "editor/LookAndFeel.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
const juce::String line54 ("The quick brown fox jumps over the lazy dog: AVATAR, 9");

// JUCE's GUI environment with the look and feel installed as the default,
// made and taken down around each benchmark: taking JUCE down during static
// destruction would outlive parts of it.
struct Environment
{
    Environment() { juce::LookAndFeel::setDefaultLookAndFeel (&lf); }
    ~Environment() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    juce::ScopedJuceInitialiser_GUI juce;
    QuonLookAndFeel lf;
};

void BM_TypefaceAndFirstLayout (benchmark::State& state)
{
    Environment env;
    auto& lf = env.lf;
    int glyphs = 0;
    for (auto _ : state)
    {
        const juce::Font font (lf.getTypefaceForFont (juce::Font ("Roboto", 14.0f, juce::Font::plain)));
        juce::GlyphArrangement arrangement;
        arrangement.addLineOfText (font.withHeight (14.0f), line54, 0.0f, 0.0f);
        glyphs = arrangement.getNumGlyphs();
        benchmark::DoNotOptimize (arrangement.getBoundingBox (0, -1, true));
    }
    state.counters["glyphs"] = glyphs;
}
BENCHMARK (BM_TypefaceAndFirstLayout)->Unit (benchmark::kMicrosecond);

void BM_LabelWithCachedGlyphs (benchmark::State& state)
{
    Environment env;
    auto& lf = env.lf;
    juce::Label label ({}, "Beam width");
    label.setBounds (0, 0, 100, 14);
    juce::Image image (juce::Image::ARGB, 100, 14, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    lf.drawLabel (g, label); // fills the glyph caches
    for (auto _ : state)
        lf.drawLabel (g, label);
    state.counters["glyphs"] = label.getText().length();
}
BENCHMARK (BM_LabelWithCachedGlyphs)->Unit (benchmark::kMicrosecond);

void BM_RepeatConstruction (benchmark::State& state)
{
    Environment env;
    for (auto _ : state)
    {
        QuonLookAndFeel another;
        benchmark::DoNotOptimize (&another);
    }
}
BENCHMARK (BM_RepeatConstruction)->Unit (benchmark::kMicrosecond);

void BM_PopupItem (benchmark::State& state)
{
    Environment env;
    auto& lf = env.lf;
    juce::Image image (juce::Image::ARGB, 200, 22, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    for (auto _ : state)
        lf.drawPopupMenuItem (g, { 0, 0, 200, 22 }, false, true, true, true, false, "Viridis", "Ctrl+Z", nullptr, nullptr);
}
BENCHMARK (BM_PopupItem)->Unit (benchmark::kMicrosecond);

void BM_Knob (benchmark::State& state)
{
    Environment env;
    auto& lf = env.lf;
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    knob.setBounds (0, 0, 60, 60);
    const auto pi = juce::MathConstants<float>::pi;
    juce::Image image (juce::Image::ARGB, 60, 60, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    for (auto _ : state)
        lf.drawRotarySlider (g, 0, 0, 60, 60, 0.3f, pi, 3.0f * pi, knob);
}
BENCHMARK (BM_Knob)->Unit (benchmark::kMicrosecond);
} // namespace
