// Parameter dispatch: from the state object's callback on any thread, through
// the parameter queue, into the engine records on the message thread.
#include "processor/EngineMapping.h"
#include "processor/PairRoles.h"
#include "processor/ParamChangeMessage.h"
#include "processor/ParameterValues.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
struct FieldRow
{
    const juce::String* id;
    float vz_abdec_config::*field;
};

const FieldRow polarRows[] = {
    { &ParamIds::centre_Polar, &vz_abdec_config::c_polar },
    { &ParamIds::leftRight_Polar, &vz_abdec_config::lr_polar },
    { &ParamIds::ls_rs_Polar, &vz_abdec_config::lsrs_polar },
    { &ParamIds::rls_rrs_Polar, &vz_abdec_config::rlsrrs_polar },
    { &ParamIds::flu_fru_Polar, &vz_abdec_config::flufru_polar },
    { &ParamIds::rlu_rru_Polar, &vz_abdec_config::rlurru_polar },
};

const FieldRow beamWidthRows[] = {
    { &ParamIds::centre_BeamWidth, &vz_abdec_config::c_beamwidth },
    { &ParamIds::leftRight_BeamWidth, &vz_abdec_config::lr_beamwidth },
    { &ParamIds::ls_rs_BeamWidth, &vz_abdec_config::lsrs_beamwidth },
    { &ParamIds::rls_rrs_BeamWidth, &vz_abdec_config::rlsrrs_beamwidth },
    { &ParamIds::flu_fru_BeamWidth, &vz_abdec_config::flufru_beamwidth },
    { &ParamIds::rlu_rru_BeamWidth, &vz_abdec_config::rlurru_beamwidth },
};

const FieldRow widthRows[] = {
    { &ParamIds::leftRight_Width, &vz_abdec_config::lr_width },
    { &ParamIds::ls_rs_Width, &vz_abdec_config::lsrs_width },
    { &ParamIds::rls_rrs_Width, &vz_abdec_config::rlsrrs_width },
    { &ParamIds::flu_fru_Width, &vz_abdec_config::flufru_width },
    { &ParamIds::rlu_rru_Width, &vz_abdec_config::rlurru_width },
};

const FieldRow levelRows[] = {
    { &ParamIds::centre_Level, &vz_abdec_config::c_gain },
    { &ParamIds::leftRight_Level, &vz_abdec_config::lr_gain },
    { &ParamIds::ls_rs_Level, &vz_abdec_config::lsrs_gain },
    { &ParamIds::rls_rrs_Level, &vz_abdec_config::rlsrrs_gain },
    { &ParamIds::flu_fru_Level, &vz_abdec_config::flufru_gain },
    { &ParamIds::rlu_rru_Level, &vz_abdec_config::rlurru_gain },
    { &ParamIds::lfe_Level, &vz_abdec_config::lfe_gain },
};

// The pairs whose tilt runs from -90 to 90 over the side and rear.
const FieldRow sideTiltRows[] = {
    { &ParamIds::ls_rs_Tilt, &vz_abdec_config::lsrs_tilt },
    { &ParamIds::rls_rrs_Tilt, &vz_abdec_config::rlsrrs_tilt },
    { &ParamIds::rlu_rru_Tilt, &vz_abdec_config::rlurru_tilt },
};

template <size_t size>
const FieldRow* findRow (const FieldRow (&rows)[size], const juce::String& paramID)
{
    for (const auto& row : rows)
        if (paramID == *row.id)
            return &row;

    return nullptr;
}

// Whole part of a value already clamped into its parameter's range.
int truncated (float value)
{
    return (int) value;
}
} // namespace

//==============================================================================
void BaseAudioProcessor::parameterChanged (const juce::String& paramID, float newValue)
{
    if (isAaxLayer() && paramID == ParamIds::outputFormat)
    {
        // Under AAX the output format follows the host track; the parameter
        // snaps back to it.
        newValue = (float) GetAaxOutputFormat();
        valueTreeState.getParameterAsValue (ParamIds::outputFormat).setValue (newValue);
    }

    const auto found = parameterIndexById.find (paramID);

    if (parameterQueue != nullptr && found != parameterIndexById.end())
    {
        // The mark is taken here, on the thread that made the change: only
        // that thread knows whether it is restoring.
        parameterQueue->push (found->second, newValue, isRestoringState());
        return;
    }

    // Not a host parameter: only a direct call can bring one, never the
    // state object, so the message path costs no real-time thread anything.
    postMessage (new ParamChangeMessage (paramID, newValue));
}

void BaseAudioProcessor::handleMessage (const juce::Message& message)
{
    if (auto* change = dynamic_cast<const ParamChangeMessage*> (&message))
        handleParameterChanged (change->paramID, change->value);
}

int BaseAudioProcessor::dispatchPendingParameterChanges()
{
    if (parameterQueue == nullptr)
        return 0;

    // A drain started from inside a handler (a listener stepping the undo
    // history) keeps its own batch.
    const juce::ScopedValueSetter<DrainBatch> batch (drainBatch, DrainBatch { true, false, false });

    const int applied = parameterQueue->drain (
        [this] (int index, float value, bool restored) {
            const juce::ScopedValueSetter<bool> mark (handlingRestoredChange, restored);
            handleParameterChanged (parametersInHostOrder[(size_t) index]->paramID, value);
        },
        parameterQueue->getCapacity());

    // A host that sets the format and the front tilt in one go (a session
    // restored parameter by parameter, automation of both in one cycle)
    // meant that tilt: the format change leaves it alone, and the field is
    // derived for the format now installed (the tilt may have come first).
    if (drainBatch.recentreAfterBatch)
    {
        if (drainBatch.frontTiltArrived)
            rederiveFrontTilt();
        else
            recentreFrontTilt();
    }

    return applied;
}

void BaseAudioProcessor::applyPendingChangesNow()
{
    // Each round may queue follow-up changes (a format change recentres the
    // front tilt); a few rounds always settle.
    for (int round = 0; round < 8; ++round)
    {
        const int applied = dispatchPendingParameterChanges();
        const bool updating = isUpdatePending();
        handleUpdateNowIfNeeded();

        if (applied == 0 && ! updating && (parameterQueue == nullptr || parameterQueue->isIdle()))
            return;
    }
}

void BaseAudioProcessor::timerCallback()
{
    undoManager.beginNewTransaction();
    stopTimer();
}

void BaseAudioProcessor::handleAsyncUpdate()
{
    updateEngineConfig();
    updateBeams();
}

//==============================================================================
float BaseAudioProcessor::sanitisedValue (const juce::String& paramID, float value) const
{
    const auto found = parameterIndexById.find (paramID);

    if (found == parameterIndexById.end())
        return value;

    const auto& parameter = *parametersInHostOrder[(size_t) found->second];

    if (! std::isfinite (value))
        value = defaultPlainValue (parameter);

    const auto& range = parameter.getNormalisableRange();
    return juce::jlimit (range.start, range.end, value);
}

void BaseAudioProcessor::handleParameterChanged (const juce::String& paramID, float value)
{
    // Changes closer together than this belong to one undo step.
    stopTimer();
    startTimer (undoGroupingMs);

    const float v = sanitisedValue (paramID, value);
    const auto outcome = dispatchParameter (paramID, v);

    if (outcome == Dispatch::abandoned)
        return;

    const bool extraWantsUpdate = handleExtraParameterChanged (paramID, v);

    if (extraWantsUpdate || outcome == Dispatch::engineChanged)
        triggerAsyncUpdate();
}

BaseAudioProcessor::Dispatch BaseAudioProcessor::dispatchParameter (const juce::String& paramID, float v)
{
    using namespace EngineMapping;

    if (paramID == ParamIds::inputFormat)
        return changeInputFormat (truncated (v));

    if (paramID == ParamIds::outputFormat)
        return changeOutputFormat (truncated (v));

    if (paramID == ParamIds::inputTrim)
    {
        trimTarget.store (trimGain (v), std::memory_order_relaxed);
        return Dispatch::audioPathOnly;
    }

    if (paramID.contains ("Mute"))
    {
        handleMuteChanged (paramID, v);
        return Dispatch::audioPathOnly;
    }

    const juce::ScopedLock records (recordsLock);
    auto& config = engineConfig;
    const int installed = engineSetup.outformat;
    const bool stereo = installed == OutStereo;

    if (paramID == ParamIds::globalRotation)
    {
        config.global_rotation = rotationDegrees (v);
    }
    else if (paramID == ParamIds::globalElevation)
    {
        config.global_elevation = elevationDegrees (v);

        // A stereo pair cannot tilt: its beams stay on the horizon.
        if (stereo)
            config.lr_tilt = 0.0f;
    }
    else if (paramID == ParamIds::microphoneOrientation)
    {
        const int orientation = truncated (v);
        config.mic_horizontal = orientation == Horizontal ? 1 : 0;
        config.mic_inverted = orientation == Inverted ? 1 : 0;
    }
    else if (const auto* polar = findRow (polarRows, paramID))
    {
        config.*polar->field = patternFor (v, installed);
    }
    else if (const auto* beamWidth = findRow (beamWidthRows, paramID))
    {
        config.*beamWidth->field = v;
    }
    else if (const auto* width = findRow (widthRows, paramID))
    {
        config.*width->field = widthDegrees (v);
    }
    else if (const auto* level = findRow (levelRows, paramID))
    {
        config.*level->field = v;
    }
    else if (paramID == ParamIds::leftRight_Tilt)
    {
        config.lr_tilt = stereo ? 0.0f : frontTiltDegrees (v);
        drainBatch.frontTiltArrived = drainBatch.frontTiltArrived || drainBatch.active;
    }
    else if (const auto* sideTilt = findRow (sideTiltRows, paramID))
    {
        config.*sideTilt->field = sideTiltDegrees (v);
    }
    else if (paramID == ParamIds::flu_fru_Tilt)
    {
        config.flufru_tilt = frontTiltDegrees (v);
    }
    else if (paramID == ParamIds::beamFormingOn)
    {
        config.bf_on = v > 0.5f ? 1 : 0;
        beamFormingActive.store (config.bf_on != 0, std::memory_order_relaxed);
    }

    // Every other ID (the solos, the edit link, unknown ones) changes no
    // field but still refreshes the engine and the beams.
    return Dispatch::engineChanged;
}

BaseAudioProcessor::Dispatch BaseAudioProcessor::changeInputFormat (int format)
{
    {
        const juce::ScopedLock records (recordsLock);

        // A re-post of the installed format must not restart the engine.
        if (format == engineSetup.informat)
            return Dispatch::engineChanged;
    }

    EngineRequest request;
    request.inFormat = format;
    return installEngine (request) == 0 ? Dispatch::engineChanged : Dispatch::abandoned;
}

BaseAudioProcessor::Dispatch BaseAudioProcessor::changeOutputFormat (int format)
{
    {
        const juce::ScopedLock records (recordsLock);

        // A re-post of the installed format (an editor opening, a state load)
        // leaves the engine, the patterns and the front tilt alone.
        if (format == engineSetup.outformat)
            return Dispatch::engineChanged;
    }

    EngineRequest request;
    request.outFormat = format;

    if (installEngine (request) != 0)
        return Dispatch::abandoned;

    int installed = OutStereo;

    {
        const juce::ScopedLock records (recordsLock);
        installed = engineSetup.outformat;

        // Patterns are scaled differently per format: each pair's field is
        // derived again from its own parameter.
        for (const auto& row : polarRows)
            if (const auto value = currentParameterValue (*row.id))
                engineConfig.*row.field = EngineMapping::patternFor (sanitisedValue (*row.id, *value), installed);
    }

    // Outside every processor lock: the view may take its own lock, and
    // then ours.
    if (sideViewComponent != nullptr)
        sideViewComponent->makeElevationPaths();

    listeners.call ([installed] (Listener& listener) { listener.outputFormatChanged ((OutFormat) installed); });

    if (installed == OutStereo || handlingRestoredChange)
    {
        // A restore brings back the user's own tilt, and a write here would
        // add an undo step to the history it restores from. Its value may
        // have arrived while another format was installed, so the field is
        // derived again for this one.
        rederiveFrontTilt();
    }
    else if (drainBatch.active)
    {
        // Recentred once the whole batch is in, unless a tilt came with it.
        drainBatch.recentreAfterBatch = true;
    }
    else
    {
        recentreFrontTilt();
    }

    return Dispatch::engineChanged;
}

void BaseAudioProcessor::rederiveFrontTilt()
{
    const juce::ScopedLock records (recordsLock);
    const auto tilt = currentParameterValue (ParamIds::leftRight_Tilt);

    if (engineSetup.outformat == OutStereo)
        engineConfig.lr_tilt = 0.0f;
    else if (tilt.has_value())
        engineConfig.lr_tilt = EngineMapping::frontTiltDegrees (sanitisedValue (ParamIds::leftRight_Tilt, *tilt));
}

void BaseAudioProcessor::recentreFrontTilt()
{
    // The write comes back as an ordinary LeftRightTilt change, undoable
    // with the format change.
    constexpr float centre = 0.5f;
    valueTreeState.getParameterAsValue (ParamIds::leftRight_Tilt).setValue (centre);

    // The tree lags changes made through the parameter object (host
    // automation, attachments) until the state object flushes them; when it
    // still held the centre, the write above changed nothing.
    auto* tilt = valueTreeState.getParameter (ParamIds::leftRight_Tilt);

    if (tilt != nullptr && currentParameterValue (ParamIds::leftRight_Tilt).value_or (centre) != centre)
        tilt->setValueNotifyingHost (tilt->convertTo0to1 (centre));
}

void BaseAudioProcessor::handleMuteChanged (const juce::String& paramID, float value)
{
    const auto* pair = findLoudspeakerPair (paramID.substring (0, paramID.lastIndexOfIgnoreCase ("Mute")));

    if (pair == nullptr)
        return;

    int format = OutStereo;

    {
        const juce::ScopedLock records (recordsLock);
        format = engineSetup.outformat;
    }

    if (! juce::isPositiveAndBelow (format, numOutputFormats))
        return;

    // MuteOn and MutedBySolo both silence the pair.
    const int enabled = value == (float) MuteOff ? 1 : 0;

    for (int i = 0; i < pair->numRoles; ++i)
    {
        const int channel = channelMap[format][pair->roles[i]];

        if (channel >= 0)
            channelEnabled[(size_t) channel].store (enabled, std::memory_order_relaxed);
    }
}
