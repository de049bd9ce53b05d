/*
 * Arranges the headers and panels on the message thread and draws the layer beneath them on the
 * OpenGL render thread. The two sides share the component's size through a pair of atomics:
 * resized() stores them and drawMeterPass() reads them. Each frame clears the buffer, draws both
 * views and then runs one meter pass for the inputs and one for the outputs.
 */
#include "editor/QuonMainComponent.h"

#include "editor/PluginEditor.h"
#include "processor/ParamIds.h"

QuonMainComponent::QuonMainComponent (BaseAudioProcessor& processorIn)
    : lookAndFeel (std::make_unique<QuonLookAndFeel>()), processor (processorIn), inputsPanel (processorIn),
      outputsPanel (processorIn), advancedPanel (processorIn), polarPanel (processorIn, *this),
      inputHeader (processorIn), outputHeader (processorIn)
{
    setLookAndFeel (lookAndFeel.get());
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());

    addAndMakeVisible (inputHeader);
    addAndMakeVisible (inputsPanel);
    addAndMakeVisible (outputHeader);
    addAndMakeVisible (outputsPanel);
    addAndMakeVisible (advancedPanel);
    addAndMakeVisible (polarPanel);
}

QuonMainComponent::~QuonMainComponent()
{
    // Has to come first: render() uses the panels and their meters, which are destroyed once this
    // body ends.
    shutdownOpenGL();
    // Unset while the object still exists, since the component base outlives the lookAndFeel
    // member. Declared before the panels, that member is destroyed after them.
    setLookAndFeel (nullptr);
}

void QuonMainComponent::paint (juce::Graphics&) {}

void QuonMainComponent::initialise() {}

void QuonMainComponent::shutdown() {}

void QuonMainComponent::resized()
{
    // Stored ahead of the early return, so the size is published even while there is no editor to
    // lay out for. The two stores are independent: a frame drawn during a resize may pair the new
    // width with the old height.
    publishedWidth.store (getWidth(), std::memory_order_relaxed);
    publishedHeight.store (getHeight(), std::memory_order_relaxed);

    auto* editor = findParentComponentOfClass<PelloranByQuonAudioProcessorEditor>();

    if (editor == nullptr || editor->getWidth() <= 0 || editor->getHeight() <= 0)
        return;

    const int w = getWidth(), h = getHeight();

    // At 750 x 720 the input column is 285 wide and the output column 465. Downwards, the headers
    // end at 27, the input and output panels at 187 and the polar panel at 607, which leaves 113
    // for the advanced panel.
    inputHeader.setBounds (0, 0, (int) ((float) w * inputShare), headerHeight);
    inputsPanel.setBounds (0, inputHeader.getBottom(), inputHeader.getWidth(), ioPanelHeight);
    outputHeader.setBounds ((int) (inputShare * (float) w), 0, (int) ((float) w * outputShare), headerHeight);
    outputsPanel.setBounds (outputHeader.getX(), outputHeader.getBottom(), outputHeader.getWidth(), ioPanelHeight);
    polarPanel.setBounds (0, outputsPanel.getBottom(), w, polarPanelHeight);
    // The advanced panel takes whatever height remains; in a component shorter than the rows above
    // it gets 0 rather than a negative height.
    advancedPanel.setBounds (0, polarPanel.getBottom(), w, juce::jmax (0, h - polarPanel.getBottom()));
    // Once more, whether or not its bounds changed: the views' layout
    // recomputes the beams from the state the other panels have settled.
    polarPanel.resized();
}

//==============================================================================
bool QuonMainComponent::hasMetersOnCanvas (const QuonInputsPanelComponent& panel) noexcept
{
    for (const auto& meter : panel.meters)
        if (meter.getPublishedPlacement().insideCanvas)
            return true;

    return false;
}

bool QuonMainComponent::hasMetersOnCanvas (const QuonOutputsPanelComponent& panel) noexcept
{
    const auto& b = panel.bFormatStrip;

    for (const auto* meter : { &b.meter1, &b.meter2, &b.meter3, &b.meter4 })
        if (meter->getPublishedPlacement().insideCanvas)
            return true;

    for (const auto* strip : panel.strips)
        if (strip->leftMeter.getPublishedPlacement().insideCanvas
            || strip->rightMeter.getPublishedPlacement().insideCanvas)
            return true;

    return false;
}

// Needs a panel type that has a hasMetersOnCanvas() overload and a const drawMeters().
template <typename Panel>
void QuonMainComponent::drawMeterPass (const Panel& panel)
{
    // Saves creating a 2-D context in frames where the panel has no meter to draw.
    if (! hasMetersOnCanvas (panel))
        return;

    const double scale = openGLContext.getRenderingScale();
    const int width = publishedWidth.load (std::memory_order_relaxed);
    const int height = publishedHeight.load (std::memory_order_relaxed);
    // The frame buffer is measured in physical pixels: at a scale of 1.5, 750 x 720 becomes 1125 x
    // 1080. The transform below lets the meters go on drawing in component coordinates.
    auto glContext = juce::createOpenGLGraphicsContext (openGLContext, (int) (scale * width), (int) (scale * height));

    if (glContext == nullptr)
        return;

    {
        // The block ends g before reset() deletes the context that g refers to.
        juce::Graphics g (*glContext);

        if (scale != 1.0)
            g.addTransform (juce::AffineTransform::scale ((float) scale));

        panel.drawMeters (g);
    }

    glContext.reset();
}

void QuonMainComponent::render()
{
    using namespace juce::gl;

    const auto background = QuonColourScheme::Col_PanelBackground;
    glClearColor (background.getFloatRed(), background.getFloatGreen(), background.getFloatBlue(),
                  background.getFloatAlpha());
    // Nothing of the previous frame may remain, as the views and meters draw over only parts of
    // the surface.
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    if (auto* view = polarPanel.topView.get())
        view->renderOpenGL();

    if (auto* view = polarPanel.sideView.get())
        view->renderOpenGL();

    drawMeterPass (inputsPanel);
    drawMeterPass (outputsPanel);
}
