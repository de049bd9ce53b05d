/*
 * Turns a linear level into a two-colour vertical bar, split across two threads that share nothing
 * but atomics. On the message thread publishPlacement finds the canvas above the meter, converts
 * the bounds and stores them as one packed word; the render pass loads and unpacks that word,
 * reads the level and draws. The constructor starts with the packed "no canvas" word, so a frame
 * drawn before the first publication shows nothing. Drawing and barHeightFor both go through
 * emptyHeightFor, which keeps them on one scale.
 */
#include "editor/LevelMeter.h"

#include "editor/MeterCanvas.h"

#include <cmath>
#include <limits>

namespace
{
// The empty part of a meter `height` pixels high: all of it at -50 dB and
// below (and for levels of 0 or less, or no number, whose logarithm is never
// taken), none at 0 dB and above, linear in dB between.
float emptyHeightFor (float level, float height) noexcept
{
    const float dB = level > 0.0f ? std::max (20.0f * std::log10 (level), -100.0f) : -100.0f;
    // A level of 0.1 is -20 dB, so 20 / 50 = 0.4 of the height stays empty: 40 of 100 pixels.
    // Capping dB at 0 keeps louder levels from giving a negative empty part.
    const float emptyFraction = dB < -50.0f ? 1.0f : -std::min (dB, 0.0f) / 50.0f;
    return emptyFraction * height;
}

// Four numbers share 64 bits, so each must fit a signed 16-bit field, -32768 to 32767.
constexpr int fieldMin = std::numeric_limits<std::int16_t>::min();
constexpr int fieldMax = std::numeric_limits<std::int16_t>::max();

bool fits (int v) noexcept
{
    return v >= fieldMin && v <= fieldMax;
}

// Narrowing to 16 unsigned bits before widening stops sign extension: -1 becomes 0xFFFF instead of
// 64 set bits, which would overwrite the neighbouring fields.
std::uint64_t field (int v) noexcept
{
    return (std::uint64_t) (std::uint16_t) (std::int16_t) v;
}
int fieldAt (std::uint64_t word, int shift) noexcept
{
    return (std::int16_t) (std::uint16_t) (word >> shift);
}
} // namespace

//==============================================================================
BarGraphComponentValue::BarGraphComponentValue (BaseAudioProcessor& processorIn, MeterIds indexIn)
    : processor (processorIn), index (indexIn), placement (pack ({}))
{
    // JUCE skips painting the parent behind an opaque child, and paint adds nothing, so the bar
    // can show through here.
    setOpaque (true);

    if (juce::isPositiveAndBelow ((int) index, processor.meterValues.size()))
        value.referTo (processor.meterValues.getReference ((int) index));
}

BarGraphComponentValue::~BarGraphComponentValue() = default;

void BarGraphComponentValue::paint (juce::Graphics&) {}

float BarGraphComponentValue::barHeightFor (float level, float height) noexcept
{
    return std::max (height - emptyHeightFor (level, height), 0.0f);
}

void BarGraphComponentValue::renderOpenGLGraphics (juce::Graphics& g) const
{
    // One load gives the whole rectangle, so a move during the frame cannot mix old and new
    // coordinates.
    const auto where = getPublishedPlacement();

    if (! where.insideCanvas)
        return;

    const float level = juce::isPositiveAndBelow ((int) index, (int) processor.meterLevels.size())
                            ? processor.meterLevels[(size_t) index].load (std::memory_order_relaxed)
                            : 0.0f;
    const auto alpha = active.load (std::memory_order_relaxed) ? activeAlpha : inactiveAlpha;
    const auto width = (float) where.area.getWidth();
    const auto height = (float) where.area.getHeight();
    const float empty = emptyHeightFor (level, height);

    // The next meter draws into the same context, so the shifted origin must be undone afterwards.
    g.saveState();
    g.setOrigin (where.area.getPosition());

    g.setColour (QuonColourScheme::Col_BarGraphBackground.withAlpha (alpha));
    g.fillRect (0, 0, where.area.getWidth(), where.area.getHeight());

    g.setColour (QuonColourScheme::Col_BarGraphLevel.withAlpha (alpha));
    g.fillRect (juce::Rectangle<float> (0.0f, empty, width, std::max (height - empty, 0.0f)));

    g.restoreState();
}

//==============================================================================
BarGraphComponentValue::Placement BarGraphComponentValue::getPublishedPlacement() const noexcept
{
    return unpack (placement.load (std::memory_order_acquire));
}

void BarGraphComponentValue::publishPlacement()
{
    Placement now;

    // The nearest canvas wins. Without one, the default placement is still stored, which erases
    // the place of a meter that was taken out.
    for (auto* parent = getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
    {
        if (dynamic_cast<MeterCanvas*> (parent) != nullptr)
        {
            now.insideCanvas = true;
            now.area = parent->getLocalArea (this, getLocalBounds());
            break;
        }
    }

    placement.store (pack (now), std::memory_order_release);
}

std::uint64_t BarGraphComponentValue::pack (const Placement& p) noexcept
{
    const auto& a = p.area;

    // A rectangle the fields cannot hold is published as "no canvas": better
    // no bar than one in the wrong place.
    if (! p.insideCanvas || ! fits (a.getX()) || ! fits (a.getY()) || ! fits (a.getWidth()) || ! fits (a.getHeight()))
        return field (0) | field (0) << 16 | field (-1) << 32 | field (0) << 48;

    return field (a.getX()) | field (a.getY()) << 16 | field (a.getWidth()) << 32 | field (a.getHeight()) << 48;
}

BarGraphComponentValue::Placement BarGraphComponentValue::unpack (std::uint64_t word) noexcept
{
    Placement p;
    const int width = fieldAt (word, 32);

    // Width -1 is the "no canvas" mark written by pack; a width of 0 still counts as inside.
    if (width < 0)
        return p;

    p.insideCanvas = true;
    p.area = { fieldAt (word, 0), fieldAt (word, 16), width, fieldAt (word, 48) };
    return p;
}

//==============================================================================
BarGraphComponentValue::PlacementWatcher::PlacementWatcher (BarGraphComponentValue& meterIn)
    : juce::ComponentMovementWatcher (&meterIn), meter (meterIn)
{
}

void BarGraphComponentValue::PlacementWatcher::componentParentHierarchyChanged (juce::Component& c)
{
    // The base call comes first because it re-registers the watcher with the new chain of parents,
    // whose later moves must be reported too.
    juce::ComponentMovementWatcher::componentParentHierarchyChanged (c);
    meter.publishPlacement();
}
