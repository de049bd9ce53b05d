// Helpers for GUI tests that run headless (no display): message pumping,
// software images filled with a sentinel, pixel probes and a scoped default
// look and feel. The executable also gets JUCE's GUI initialiser as a
// GoogleTest environment (tests/processor/juce_environment.cpp), so
// components, fonts and the message loop work on the test's main thread.
//
// Link the target gui_test_support (an object library, so the environment's
// static registration stays in every executable).
#pragma once

#include "tests/support/recording_context.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace guitest
{
/** Runs the message loop in slices of at most 5 ms until the predicate holds
    or timeoutMs have passed; returns the predicate's last value. */
inline bool pumpUntil (const std::function<bool()>& predicate, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    for (;;)
    {
        if (predicate())
            return true;

        const auto left = deadline - juce::Time::getMillisecondCounterHiRes();
        if (left <= 0)
            return predicate();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::jlimit (1, 5, (int) left));
    }
}

/** A software ARGB image filled with a sentinel colour, so that untouched
    pixels can be told from drawn ones. */
inline juce::Image sentinelImage (int width, int height, juce::Colour sentinel = juce::Colour (0xff123456))
{
    juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    image.clear (image.getBounds(), sentinel);
    return image;
}

/** Whether two colours differ by at most `tolerance` in every channel. */
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 1)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
           && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
           && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance
           && std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance;
}

/** Expects the pixel at (x, y) to be `expected` within `tolerance` per channel. */
#define GUITEST_EXPECT_PIXEL(image, x, y, expected, tolerance)                                        \
    EXPECT_PRED3 (guitest::near, (image).getPixelAt ((x), (y)), (expected), (tolerance))              \
        << "pixel (" << (x) << ", " << (y) << ") is 0x" << (image).getPixelAt ((x), (y)).toString()  \
        << ", expected 0x" << juce::Colour (expected).toString()

/** Installs a look and feel as JUCE's default for the scope, then JUCE's
    own default again. Components using it must be gone before it is. */
class ScopedDefaultLookAndFeel
{
public:
    explicit ScopedDefaultLookAndFeel (juce::LookAndFeel& lf) { juce::LookAndFeel::setDefaultLookAndFeel (&lf); }
    ~ScopedDefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    JUCE_DECLARE_NON_COPYABLE (ScopedDefaultLookAndFeel)
};
// A mouse event on `target` at `position` (its own coordinates), pressed at
// `downPosition`, from the desktop's main mouse source, stamped now.
inline juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position,
                                    juce::Point<float> downPosition,
                                    int modifiers = juce::ModifierKeys::leftButtonModifier, int clicks = 1,
                                    bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             juce::ModifierKeys (modifiers),
             juce::MouseInputSource::defaultPressure,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &target,
             &target,
             now,
             downPosition,
             now,
             clicks,
             dragged };
}
} // namespace guitest

// Lets GoogleTest print colours and rectangles in failure messages.
namespace juce
{
inline void PrintTo (const Colour& c, std::ostream* os) { *os << "0x" << c.toString(); }
template <typename T>
void PrintTo (const Rectangle<T>& r, std::ostream* os) { *os << "(" << r.toString() << ")"; }
template <typename T>
void PrintTo (const Point<T>& p, std::ostream* os) { *os << "(" << p.toString() << ")"; }
} // namespace juce
