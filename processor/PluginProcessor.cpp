#include "processor/PluginProcessor.h"

#include "processor/ChannelLayouts.h"
#include "processor/EngineFactory.h"
#include "processor/PairRoles.h"
#include "processor/ParameterText.h"

#include <cfloat>
#include <limits>
#include <cmath>

namespace
{
const juce::String pluginName { "Pelloran By QUON" };
const juce::Identifier stateType { "PelloranParams" };

// The framework's names for a parameter's node in the state tree.
const juce::Identifier parameterNodeType { "PARAM" };
const juce::Identifier parameterIdProperty { "id" };
const juce::Identifier parameterValueProperty { "value" };

constexpr float constructionSampleRate = 44100.0f;
constexpr int constructionBlockSize = 512;
constexpr float histogramResolution = 5.0f; // degrees
constexpr int histogramBins = 72;
constexpr int preparedDiagnostics = 144;     // both histograms; the diffuse level is left to the engine

// Peak followers fall 60 dB in 2 s: 10^(-3 / (2 fs)), in single precision.
float peakDecayFor (float sampleRate)
{
    return std::pow (10.0f, -3.0f / (2.0f * sampleRate));
}

// One-pole coefficient for a 5 Hz corner, computed in double precision.
float smoothingCoefficientFor (double sampleRate)
{
    const double q = std::cos (31.41592653589793 / sampleRate);
    return (float) (std::sqrt (q * q - 4.0 * q + 3.0) + q - 1.0);
}

// A host rate as the engine's float field; values beyond float range become
// infinite instead of undefined, and the engine refuses them.
float toEngineRate (double sampleRate)
{
    if (std::isnan (sampleRate))
        return std::numeric_limits<float>::quiet_NaN();

    if (sampleRate > (double) FLT_MAX)
        return std::numeric_limits<float>::infinity();

    if (sampleRate < -(double) FLT_MAX)
        return -std::numeric_limits<float>::infinity();

    return (float) sampleRate;
}
} // namespace

//==============================================================================
BaseAudioProcessor::BaseAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::discreteChannels (4), true)
                                .withOutput ("Output", juce::AudioChannelSet::discreteChannels (numWorkChannels), true)),
      valueTreeState (*this, &undoManager),
      undoManager (30000, 30)
{
    for (auto& entry : diagnostics)
        entry.store (0.0f, std::memory_order_relaxed);

    for (auto& enabled : channelEnabled)
        enabled.store (1, std::memory_order_relaxed);

    for (auto& level : meterLevels)
        level.store (0.0f, std::memory_order_relaxed);
}

BaseAudioProcessor::~BaseAudioProcessor()
{
    // Nothing may fire into a half-destroyed object: no timer, no update, and
    // no colour map still on its way to the views. The host may be
    // destroying it on a thread of its own while one of them runs.
    lockMessageThread();
    parameterQueueTimer.stopTimer();
    stopTimer();
    cancelPendingUpdate();
    masterReference.clear();

    {
        const juce::ScopedLock callback (getCallbackLock());
        EngineFactory::destroy (engine);
        engine = nullptr;
    }

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            valueTreeState.removeParameterListener (ranged->paramID, this);
}

//==============================================================================
void BaseAudioProcessor::initialise()
{
    {
        const juce::ScopedLock records (recordsLock);
        vz_abdec_defaultconfig (&engineSetup, &engineConfig, 0);
        engineSetup.outformat = OutStereo;
        engineSetup.samplerate = constructionSampleRate;
        engineSetup.blocksize = constructionBlockSize;
        engineSetup.histres = histogramResolution;
        engineSetup.informat = InBFormatFuMa;
        engineSetup.nbins = histogramBins;
    }

    installEngine ({});
    updateEngineConfig();

    const float decay = peakDecayFor (constructionSampleRate);

    for (auto& dezipper : dezippers)
    {
        dezipper.level.store (0.0f, std::memory_order_relaxed);
        dezipper.decay = decay;
    }

    for (int format = 0; format < numOutputFormats; ++format)
        for (int role = 0; role < numSpeakerRoles; ++role)
        {
            const int channel = channelMap[format][role];
            meterSource[format][role] = channel >= 0 ? &dezippers[(size_t) (4 + channel)].level : nullptr;
        }

    for (auto& enabled : channelEnabled)
        enabled.store (1, std::memory_order_relaxed);

    for (auto& meter : channelMeters)
        meter = { 1.0f, 1.0f, 6.542843e-4f };

    smoothingCoefficient = 7.1212556e-4f;

    // A block may arrive before the first prepareToPlay; it finds a buffer
    // sized for the construction engine.
    workBuffer.setSize (numWorkChannels, constructionBlockSize);

    createParameters();

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            parameterIndexById[ranged->paramID] = (int) parametersInHostOrder.size();
            parametersInHostOrder.push_back (ranged);
        }

    parameterQueue = std::make_unique<ParameterChangeQueue> ((int) parametersInHostOrder.size(), parameterQueueCapacity);
    // The weak reference's shared part is made here, on the constructing
    // thread, so that later copies on other threads only count references.
    selfReference = this;
    updateRouting();

    // The tree is complete, in host order, before the state object binds its
    // parameters to it; left to itself the framework would append missing
    // children in the order of its internal map.
    valueTreeState.state = createDefaultStateTree();

    for (auto* ranged : parametersInHostOrder)
    {
        const auto& paramID = ranged->paramID;
        valueTreeState.addParameterListener (paramID, this);

        auto stateValue = valueTreeState.getParameterAsValue (paramID);
        stateValue.setValue (defaultPlainValue (*ranged));
        handleParameterChanged (paramID, (float) stateValue.getValue());
    }

    for (int i = 0; i < preparedDiagnostics; ++i)
        diagnostics[(size_t) i].store (0.0f, std::memory_order_relaxed);

    // Hosts read the latency when they scan or insert a plug-in, before they
    // prepare it: report the installed engine's from the start.
    int latency = 0;
    {
        const juce::ScopedLock records (recordsLock);
        latency = engineSetup.latency;
    }
    setLatencySamples (latency);

    // Defaults are where every session starts, not an edit to undo.
    undoManager.clearUndoHistory();

    parameterQueueTimer.startTimer (parameterQueueIntervalMs);
}

void BaseAudioProcessor::createParameters() {}

bool BaseAudioProcessor::handleExtraParameterChanged (const juce::String&, float)
{
    return false;
}

//==============================================================================
const juce::String BaseAudioProcessor::getName() const
{
    return pluginName;
}

void BaseAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    int latency = 0;

    {
        const juce::ScopedLock records (recordsLock);

        if (auto beamForming = currentParameterValue (ParamIds::beamFormingOn))
        {
            engineConfig.bf_on = *beamForming > 0.5f ? 1 : 0;
            beamFormingActive.store (engineConfig.bf_on != 0, std::memory_order_relaxed);
        }

        EngineRequest request;
        request.sampleRate = toEngineRate (sampleRate);
        request.blockSize = samplesPerBlock;

        if (auto inFormat = currentParameterValue (ParamIds::inputFormat))
            request.inFormat = (int) *inFormat;

        if (auto outFormat = currentParameterValue (ParamIds::outputFormat))
            request.outFormat = (int) *outFormat;

        // A refused rate or block size keeps the previous instance; the
        // remaining steps still run.
        installEngine (request);
        latency = engineSetup.latency;

        // Under the callback lock, so that a block running concurrently never
        // sees a half-resized buffer or half-written coefficients.
        const juce::ScopedLock callback (getCallbackLock());

        if (samplesPerBlock >= 1
            && (workBuffer.getNumChannels() != numWorkChannels || workBuffer.getNumSamples() != samplesPerBlock))
            workBuffer.setSize (numWorkChannels, samplesPerBlock);

        updateRouting();

        if (engine != nullptr)
            vz_abdec_updateconfig (engine, &engineConfig);

        setRateDependentCoefficients (sampleRate);
    }

    setLatencySamples (latency);
}

void BaseAudioProcessor::setRateDependentCoefficients (double sampleRate)
{
    // A rate that is not a positive number would turn both coefficients into
    // NaN for every later block; the previous ones stay.
    if (! (std::isfinite (sampleRate) && sampleRate > 0.0))
        return;

    const float decay = peakDecayFor (toEngineRate (sampleRate));

    for (auto& dezipper : dezippers)
        dezipper.decay = decay;

    const float coefficient = smoothingCoefficientFor (sampleRate);
    smoothingCoefficient = coefficient;

    for (auto& meter : channelMeters)
        meter.coeff = coefficient;
}

void BaseAudioProcessor::releaseResources() {}

double BaseAudioProcessor::getTailLengthSeconds() const
{
    return tailSeconds.load (std::memory_order_relaxed);
}

bool BaseAudioProcessor::acceptsMidi() const { return false; }
bool BaseAudioProcessor::producesMidi() const { return false; }
bool BaseAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* BaseAudioProcessor::createEditor()
{
    return nullptr;
}

bool BaseAudioProcessor::hasEditor() const { return true; }
int BaseAudioProcessor::getNumPrograms() { return 1; }
int BaseAudioProcessor::getCurrentProgram() { return 0; }
void BaseAudioProcessor::setCurrentProgram (int) {}
const juce::String BaseAudioProcessor::getProgramName (int) { return {}; }
void BaseAudioProcessor::changeProgramName (int, const juce::String&) {}

bool BaseAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return ChannelLayouts::isLayoutAccepted (layouts);
}

//==============================================================================
bool BaseAudioProcessor::isAaxLayer() const
{
    return wrapperType == wrapperType_AAX;
}

BaseAudioProcessor::OutFormat BaseAudioProcessor::GetAaxOutputFormat() const
{
    if (getBusCount (false) == 0 || ! isAaxLayer())
        return OutStereo;

    return (OutFormat) ChannelLayouts::outputFormatForTrack (getChannelLayoutOfBus (false, 0));
}

int BaseAudioProcessor::installEngine (const EngineRequest& request)
{
    const juce::ScopedLock records (recordsLock);

    vz_abdec_setup setup = engineSetup;
    setup.samplerate = request.sampleRate.value_or (setup.samplerate);
    setup.blocksize = request.blockSize.value_or (setup.blocksize);
    setup.informat = request.inFormat.value_or (setup.informat);
    setup.outformat = request.outFormat.value_or (setup.outformat);
    setup.histres = histogramResolution;
    setup.nbins = histogramBins;

    vz_abdec_handle* created = nullptr;
    const int result = EngineFactory::create (&created, &setup, &engineConfig);

    if (result != 0)
    {
        // Whatever the failed creation left in its handle is never touched.
        if (engine == nullptr)
            engineMissing.store (true, std::memory_order_relaxed);

        return result;
    }

    {
        const juce::ScopedLock callback (getCallbackLock());
        engineSetup = setup;
        std::swap (engine, created);
        engineMissing.store (false, std::memory_order_relaxed);
        installedOutFormat.store (engineSetup.outformat, std::memory_order_relaxed);
        tailSeconds.store ((double) engineSetup.tail / (double) engineSetup.samplerate, std::memory_order_relaxed);
    }

    // The previous instance is out of every thread's reach once the pointer
    // has changed under the callback lock (every engine call holds it), so
    // its destruction need not keep the audio thread waiting.
    EngineFactory::destroy (created);

    // The same work channel means another role in another format.
    refreshChannelEnables (setup.outformat);
    return 0;
}

void BaseAudioProcessor::refreshChannelEnables (int outFormat)
{
    for (auto& enabled : channelEnabled)
        enabled.store (1, std::memory_order_relaxed);

    if (! juce::isPositiveAndBelow (outFormat, numOutputFormats))
        return;

    for (const auto& pair : loudspeakerPairs())
    {
        // Read as the dispatch reads it: a value that is no number counts as
        // the default, unmuted.
        const auto muteValue = currentParameterValue (*pair.muteId);

        if (! muteValue.has_value() || ! std::isfinite (*muteValue) || *muteValue == 0.0f)
            continue;

        for (int i = 0; i < pair.numRoles; ++i)
        {
            const int channel = channelMap[outFormat][pair.roles[i]];

            if (channel >= 0)
                channelEnabled[(size_t) channel].store (0, std::memory_order_relaxed);
        }
    }
}

void BaseAudioProcessor::updateEngineConfig()
{
    const juce::ScopedLock records (recordsLock);
    const juce::ScopedLock callback (getCallbackLock());

    if (engine != nullptr)
        vz_abdec_updateconfig (engine, &engineConfig);
}

std::optional<float> BaseAudioProcessor::currentParameterValue (const juce::String& paramID) const
{
    if (auto* value = valueTreeState.getRawParameterValue (paramID))
        return value->load();

    return std::nullopt;
}

//==============================================================================
void BaseAudioProcessor::createParameter (const juce::String& paramID,
                                          juce::NormalisableRange<float> range,
                                          float defaultValue,
                                          ValueToText valueToText,
                                          TextToValue textToValue,
                                          bool automatable,
                                          bool discrete)
{
    auto attributes = juce::AudioProcessorValueTreeStateParameterAttributes()
                          .withLabel (paramID)
                          .withStringFromValueFunction ([valueToText] (float value, int) { return valueToText (value); })
                          .withValueFromStringFunction (textToValue)
                          .withMeta (false)
                          .withAutomatable (automatable)
                          .withDiscrete (discrete)
                          .withCategory (juce::AudioProcessorParameter::genericParameter)
                          .withBoolean (false);

    valueTreeState.createAndAddParameter (std::make_unique<juce::AudioProcessorValueTreeState::Parameter> (
        juce::ParameterID { paramID, 1 }, paramID, range, defaultValue, attributes));
}

void BaseAudioProcessor::addBoolParameter (juce::String paramID, bool defaultOn, bool automatable)
{
    createParameter (paramID,
                     { 0.0f, 1.0f, 1.0f },
                     defaultOn ? 1.0f : 0.0f,
                     ParameterText::onOffToText,
                     ParameterText::numberFromText,
                     automatable,
                     false);
}

void BaseAudioProcessor::addMuteParameter (juce::String paramID)
{
    createParameter (paramID, { 0.0f, 2.0f, 1.0f }, 0.0f, ParameterText::onOffToText, ParameterText::numberFromText, true, false);
}

void BaseAudioProcessor::addTrimParam (juce::String paramID)
{
    createParameter (paramID, { 0.0f, 1.0f, 0.025f }, 0.75f, ParameterText::trimToText, ParameterText::trimFromText, true, false);
}

void BaseAudioProcessor::addLevelParam (juce::String paramID)
{
    createParameter (paramID, { -10.0f, 10.0f, 1.0f }, 0.0f, ParameterText::levelToText, ParameterText::levelFromText, true, false);
}

void BaseAudioProcessor::addWidthParam (juce::String paramID, float defaultValue)
{
    createParameter (paramID,
                     { 0.0f, 1.0f, 1.0f / 180.0f },
                     defaultValue,
                     ParameterText::widthToText,
                     ParameterText::widthFromText,
                     true,
                     false);
}

void BaseAudioProcessor::addPolarParam (juce::String paramID)
{
    createParameter (paramID, { 0.0f, 1.0f, 0.01f }, 0.75f, ParameterText::polarToText, ParameterText::numberFromText, true, false);
}

void BaseAudioProcessor::addTiltParam (juce::String paramID, float defaultValue)
{
    // The upper pairs tilt upwards only: 0..90 degrees.
    const bool upperPair = paramID == ParamIds::flu_fru_Tilt || paramID == ParamIds::rlu_rru_Tilt;

    createParameter (paramID,
                     { upperPair ? 0.5f : 0.0f, 1.0f, 1.0f / 180.0f },
                     defaultValue,
                     ParameterText::tiltToText,
                     ParameterText::tiltFromText,
                     true,
                     false);
}

float BaseAudioProcessor::defaultPlainValue (const juce::RangedAudioParameter& parameter)
{
    // The range's own conversion: the parameter's would snap 0.335 to 1/3.
    return parameter.getNormalisableRange().convertFrom0to1 (parameter.getDefaultValue());
}

juce::ValueTree BaseAudioProcessor::createDefaultStateTree() const
{
    juce::ValueTree tree (stateType);

    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            juce::ValueTree child (parameterNodeType);
            child.setProperty (parameterIdProperty, ranged->paramID, nullptr);
            child.setProperty (parameterValueProperty, defaultPlainValue (*ranged), nullptr);
            tree.appendChild (child, nullptr);
        }
    }

    return tree;
}
