/*
 * Runs opacity fades through a JUCE ComponentAnimator and holds the one process-wide pointer that
 * can put another fader in its place. A component passes its own fader to choose and keeps the
 * reference it gets back, so an override installed or removed later does not reach it.
 */
#include "editor/Fader.h"

namespace
{
// Message thread only, like every component.
Fader* installedOverride = nullptr;
} // namespace

Fader::~Fader() = default;

void Fader::fadeTo (juce::Component& component, float finalAlpha)
{
    animateComponent (component, component.getBounds(), finalAlpha, fadeMilliseconds, fadeUsesProxy, fadeStartSpeed,
                      fadeEndSpeed);
}

Fader& Fader::choose (Fader& own) noexcept
{
    return installedOverride != nullptr ? *installedOverride : own;
}

// Overrides nest: each remembers the pointer it found, so they must end in reverse order. With A
// installed, then B, the end of B brings back A and the end of A brings back null.
Fader::ScopedOverride::ScopedOverride (Fader& replacement) noexcept : previous (installedOverride)
{
    installedOverride = &replacement;
}

Fader::ScopedOverride::~ScopedOverride()
{
    installedOverride = previous;
}

//==============================================================================
AnimatorFader::AnimatorFader() = default;
AnimatorFader::~AnimatorFader() = default;

void AnimatorFader::animateComponent (juce::Component& component, juce::Rectangle<int> finalBounds, float finalAlpha,
                                      int milliseconds, bool useProxyComponent, double startSpeed, double endSpeed)
{
    animator.animateComponent (&component, finalBounds, finalAlpha, milliseconds, useProxyComponent, startSpeed,
                               endSpeed);
}

bool AnimatorFader::isAnimating (const juce::Component& component) const
{
    // The animator's query takes a non-const pointer; the cast serves that signature alone.
    return animator.isAnimating (const_cast<juce::Component*> (&component));
}

bool AnimatorFader::isAnimating() const
{
    return animator.isAnimating();
}

void AnimatorFader::addChangeListener (juce::ChangeListener* listener)
{
    animator.addChangeListener (listener);
}

void AnimatorFader::removeChangeListener (juce::ChangeListener* listener)
{
    animator.removeChangeListener (listener);
}
