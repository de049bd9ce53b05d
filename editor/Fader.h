// Opacity fades of editor components, behind one seam.
//
// Every fade in the editor is the same: the component keeps its bounds and
// goes to its new opacity over 250 ms, without a proxy, starting and ending
// at half speed (fadeTo). Components ask their Fader, and learn through a
// change listener when a fade starts or ends (the listener then asks
// isAnimating to tell which). The component is made visible when its fade
// starts and stays visible when it ends, at opacity 0 too.
//
// AnimatorFader does it with juce::ComponentAnimator, whose change messages
// arrive asynchronously on the message thread. Tests replace it for every
// component built while a ScopedOverride lives, with a fader that records the
// requests and completes them when told.
//
// Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Fader
{
public:
    static constexpr int fadeMilliseconds = 250;
    static constexpr bool fadeUsesProxy = false;
    static constexpr double fadeStartSpeed = 0.5;
    static constexpr double fadeEndSpeed = 0.5;

    virtual ~Fader();

    // juce::ComponentAnimator::animateComponent, with its meaning.
    virtual void animateComponent (juce::Component& component, juce::Rectangle<int> finalBounds, float finalAlpha,
                                   int milliseconds, bool useProxyComponent, double startSpeed, double endSpeed) = 0;
    virtual bool isAnimating (const juce::Component& component) const = 0;
    virtual bool isAnimating() const = 0;
    virtual void addChangeListener (juce::ChangeListener*) = 0;
    virtual void removeChangeListener (juce::ChangeListener*) = 0;

    // The editor's fade: current bounds, 250 ms, no proxy, speeds 0.5 and 0.5.
    void fadeTo (juce::Component& component, float finalAlpha);

    // The fader a component built now uses: the one a test installed, else
    // the component's own.
    static Fader& choose (Fader& own) noexcept;

    // Installs a fader for the components built during its lifetime.
    class ScopedOverride
    {
    public:
        explicit ScopedOverride (Fader& replacement) noexcept;
        ~ScopedOverride();

    private:
        Fader* const previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedOverride)
    };
};

// The production fader.
class AnimatorFader : public Fader
{
public:
    AnimatorFader();
    ~AnimatorFader() override;

    void animateComponent (juce::Component& component, juce::Rectangle<int> finalBounds, float finalAlpha,
                           int milliseconds, bool useProxyComponent, double startSpeed, double endSpeed) override;
    bool isAnimating (const juce::Component& component) const override;
    bool isAnimating() const override;
    void addChangeListener (juce::ChangeListener*) override;
    void removeChangeListener (juce::ChangeListener*) override;

private:
    juce::ComponentAnimator animator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnimatorFader)
};
