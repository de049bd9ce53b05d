/*
 * Builds the table of host parameters and meter values, ties a look and feel's lifetime to the
 * processor and hands out a generic editor. The constructor starts the base's initialise(), which
 * calls back into createParameters(), so the table is filled before construction ends. The order
 * of the calls there is the order the host sees, so a parameter inserted in the middle shifts the
 * index of those after it. Destruction locks the message thread first, then withdraws the look and
 * feel as JUCE's default, then deletes it.
 */
#include "processor/TovProcessor.h"

#include "processor/ParameterText.h"

TovProcessor::TovProcessor()
{
    // Here rather than in the base constructor: initialise() calls
    // createParameters() and handleParameterChanged(), whose overrides only
    // take part once this object is constructed.
    initialise();
}

TovProcessor::~TovProcessor()
{
    // Before anything of this object goes: the message thread may be about
    // to run one of the base's callbacks.
    lockMessageThread();

    // JUCE does not own its default look and feel, so deleting this one while it is still
    // installed would leave components without the object they draw through. Comparing addresses
    // leaves a default installed by someone else in place; nullptr returns JUCE to its built-in
    // one.
    if (lookAndFeel != nullptr && &juce::LookAndFeel::getDefaultLookAndFeel() == lookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    // Has to follow the comparison above: once reset, get() is null and matches no installed
    // default.
    lookAndFeel.reset();
}

void TovProcessor::createParameters()
{
    using Range = juce::NormalisableRange<float>;

    // A step of 1/360 over 0 to 1 gives 361 positions, so 0.25 is step 90.
    createParameter (ParamIds::globalRotation,
                     Range (0.0f, 1.0f, 1.0f / 360.0f),
                     1.0f,
                     ParameterText::rotationToText,
                     ParameterText::rotationFromText,
                     true,
                     false);
    createParameter (ParamIds::globalElevation,
                     Range (0.0f, 1.0f, 1.0f / 360.0f),
                     0.0f,
                     ParameterText::elevationToText,
                     ParameterText::elevationFromText,
                     true,
                     false);
    createParameter (ParamIds::inputFormat,
                     Range (0.0f, 2.0f, 1.0f),
                     (float) InAFormat,
                     ParameterText::inputFormatToText,
                     ParameterText::numberFromText,
                     false,
                     true);
    createParameter (ParamIds::outputFormat,
                     Range (0.0f, 9.0f, 1.0f),
                     (float) OutStereo,
                     ParameterText::outputFormatToText,
                     ParameterText::numberFromText,
                     false,
                     true);
    createParameter (ParamIds::microphoneOrientation,
                     Range (0.0f, 2.0f, 1.0f),
                     0.0f,
                     ParameterText::orientationToText,
                     ParameterText::orientationFromText,
                     true,
                     true);

    addBoolParameter (ParamIds::editAllPolars, true, false);
    addBoolParameter (ParamIds::beamFormingOn, false, false);

    // The list holds addresses, so the loop copies no id.
    for (const auto* id : { &ParamIds::leftRight_Mute, &ParamIds::centre_Mute, &ParamIds::lfe_Mute, &ParamIds::ls_rs_Mute,
                            &ParamIds::rls_rrs_Mute, &ParamIds::flu_fru_Mute, &ParamIds::rlu_rru_Mute })
        addMuteParameter (*id);

    for (const auto* id : { &ParamIds::leftRight_Solo, &ParamIds::centre_Solo, &ParamIds::lfe_Solo, &ParamIds::ls_rs_Solo,
                            &ParamIds::rls_rrs_Solo, &ParamIds::flu_fru_Solo, &ParamIds::rlu_rru_Solo })
        addBoolParameter (*id, false, true);

    addTrimParam (ParamIds::inputTrim);

    for (const auto* id : { &ParamIds::leftRight_Level, &ParamIds::centre_Level, &ParamIds::lfe_Level, &ParamIds::ls_rs_Level,
                            &ParamIds::rls_rrs_Level, &ParamIds::flu_fru_Level, &ParamIds::rlu_rru_Level })
        addLevelParam (*id);

    // Five groups get a width and the same five a tilt; centre and lfe have neither.
    addWidthParam (ParamIds::leftRight_Width, 0.5f);
    addWidthParam (ParamIds::ls_rs_Width, 1.0f);
    addWidthParam (ParamIds::rls_rrs_Width, 0.5f);
    addWidthParam (ParamIds::flu_fru_Width, 0.335f);
    addWidthParam (ParamIds::rlu_rru_Width, 0.335f);

    addTiltParam (ParamIds::leftRight_Tilt, 0.5f);
    addTiltParam (ParamIds::ls_rs_Tilt, 0.5f);
    addTiltParam (ParamIds::rls_rrs_Tilt, 0.25f);
    addTiltParam (ParamIds::flu_fru_Tilt, 0.75f);
    addTiltParam (ParamIds::rlu_rru_Tilt, 0.75f);

    for (const auto* id : { &ParamIds::leftRight_Polar, &ParamIds::centre_Polar, &ParamIds::ls_rs_Polar, &ParamIds::rls_rrs_Polar,
                            &ParamIds::flu_fru_Polar, &ParamIds::rlu_rru_Polar })
        addPolarParam (*id);

    // Beam widths go through the same helper as the polars, so a change to addPolarParam alters
    // both sets. Both lists leave out lfe.
    for (const auto* id : { &ParamIds::leftRight_BeamWidth, &ParamIds::centre_BeamWidth, &ParamIds::ls_rs_BeamWidth,
                            &ParamIds::rls_rrs_BeamWidth, &ParamIds::flu_fru_BeamWidth, &ParamIds::rlu_rru_BeamWidth })
        addPolarParam (*id);

    // Meter values: not parameters and not saved, each with a source of its
    // own, in MeterIds order.
    for (int i = 0; i < numMeters; ++i)
        meterValues.add (juce::Value());
}

juce::AudioProcessorEditor* TovProcessor::createEditor()
{
    // Ownership passes to the caller.
    return new juce::GenericAudioProcessorEditor (*this);
}
