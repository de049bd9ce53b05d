// The host-facing processor: owns one engine instance with its setup and
// configuration records, the host parameters and their state tree, the undo
// manager, the audio path's buffers and meters, and the links to the two
// sound-field views.
//
// Threads. Parameter dispatch, the asynchronous update, timers and the
// editor run on the message thread; processBlock on the audio thread with
// the callback lock held by the wrapper; construction, destruction,
// prepareToPlay and the state calls on whatever thread the host uses (the
// Linux wrappers run a message thread of their own beside the host's). The
// state calls hand their work on the state tree to the message thread and
// wait for it (MessageThreadCall): the tree, its parameter bindings and the
// undo manager are the message thread's alone. Destruction holds the message
// manager's lock from its first step to its last (see
// MessageThreadDestructionLock), so none of the message-thread callbacks,
// ours or the state object's, runs into a half-destroyed processor.
//
// Locks, always taken in this order and never the other way round:
// - the message manager's lock, taken by destruction only; off the message
//   thread it waits until the message being handled is done.
// - a sound-field view's own lock: a view may call into the processor
//   (updateBeams from its layout) while holding it. Code holding recordsLock
//   or the callback lock never calls into a view (createPolars,
//   makeElevationPaths, rebuildColourMap are all called with no processor
//   lock held), so no view code ever runs inside them.
// - recordsLock guards every read-modify-write of engineSetup and
//   engineConfig and each whole engine installation. The audio thread never
//   takes it.
// - the callback lock (the framework's, re-entrant) serialises every use of
//   the engine instance: processing, the pointer exchange of an installation,
//   configuration updates, beam queries and the diagnostics fetch. A new
//   instance is created outside it, so processing waits only for a record
//   copy, a pointer exchange and the destruction of the old instance.
// Values shared without a lock are single atomics, read and written whole
// with relaxed ordering: audioActive, channelEnabled, trimTarget, the
// dezipper levels, diagnostics, meterLevels, colourMapIndex, engineMissing,
// installedOutFormat, beamFormingActive. Views and panels read the installed
// format and the beamformer's state from these two, never from the records,
// which prepareToPlay rewrites on a host thread.
//
// Parameter changes reach parameterChanged on any thread, the audio thread
// included. It only pushes (parameter index, value, restored mark) into
// parameterQueue, a preallocated lock-free queue; a message-thread timer
// drains it every 10 ms into handleParameterChanged, in order. Tools and
// tests that run the message thread themselves call applyPendingChangesNow()
// instead of waiting.
//
// Restores. A state load, an undo or redo step and a re-post of every
// parameter run inside a restore scope: for its length isRestoringState() is
// true on the thread that runs it (and on no other), and every change that
// reaches parameterChanged meanwhile carries the restored mark. A restored
// output-format change writes no parameter: the values being restored are
// the user's, and a write through the undo manager would add a step to a
// history the restore has just emptied or stepped through.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "abdec/vz_abdec_QUON.h"
#include "processor/AudioPathTypes.h"
#include "processor/MessageThreadDestructionLock.h"
#include "processor/OutputRouting.h"
#include "processor/ParamIds.h"
#include "processor/ParameterChangeQueue.h"
#include "processor/SoundFieldView.h"
#include "processor/StateChunkReader.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// MessageThreadDestructionLock comes first so that it is destroyed last.
class BaseAudioProcessor : protected MessageThreadDestructionLock,
                           public juce::AudioProcessor,
                           public juce::AudioProcessorValueTreeState::Listener,
                           public juce::MessageListener,
                           public juce::AsyncUpdater,
                           public juce::Timer
{
public:
    // The OutputFormat parameter's index, the engine's output-format code and
    // the engine preset index.
    enum OutFormat
    {
        OutBFormatFuMa = 0,
        OutBFormatAmbiX = 1,
        OutMono = 2,
        OutStereo = 3,
        Out5_1 = 4,
        Out7_1 = 5,
        Out5_1_2 = 6,
        Out7_1_2 = 7,
        Out5_1_4 = 8,
        Out7_1_4 = 9
    };

    // The InputFormat parameter's index and the engine's input-format code.
    enum InFormat
    {
        InAFormat = 0,
        InBFormatFuMa = 1,
        InBFormatAmbiX = 2
    };

    // Told on the message thread after every output-format change.
    class Listener
    {
    public:
        virtual void outputFormatChanged (OutFormat newFormat) = 0;
        virtual ~Listener() = default;
    };

    // What an engine installation changes; an empty field keeps the value of
    // the installed setup.
    struct EngineRequest
    {
        std::optional<float> sampleRate;
        std::optional<int> blockSize;
        std::optional<int> inFormat;
        std::optional<int> outFormat;
    };

    // For every output format (row) and speaker role (column: Left, Right,
    // Centre, Lfe, Ls, Rs, Rls, Rrs, Flu, Fru, Rlu, Rru) the work channel
    // that carries the role, or -1. The B-format rows put W X Y Z (or W Y Z X)
    // where Left, Right, Ls and Rs sit.
    static constexpr int channelMap[numOutputFormats][numSpeakerRoles] = {
        { 0, 1, -1, -1, 2, 3, -1, -1, -1, -1, -1, -1 },
        { 0, 1, -1, -1, 2, 3, -1, -1, -1, -1, -1, -1 },
        { -1, -1, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1 },
        { 0, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },
        { 0, 1, 2, 3, 4, 5, -1, -1, -1, -1, -1, -1 },
        { 0, 1, 2, 3, 4, 5, 6, 7, -1, -1, -1, -1 },
        { 0, 1, 2, 3, 4, 5, -1, -1, 6, 7, -1, -1 },
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1, -1 },
        { 0, 1, 2, 3, 4, 5, -1, -1, 6, 7, 8, 9 },
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 },
    };

    static constexpr int numDiagnostics = 145;

    // Declares the buses and builds the members. The most derived class calls
    // initialise() once it is constructed itself.
    BaseAudioProcessor();
    ~BaseAudioProcessor() override;

    //==============================================================================
    // Engine defaults and first instance, audio-path records, parameters, the
    // state tree, and every default once through handleParameterChanged.
    virtual void initialise();
    // Adds the host parameters and meter values; the base adds none.
    virtual void createParameters();
    // Runs after the built-in dispatch; true asks for the engine update.
    virtual bool handleExtraParameterChanged (const juce::String& paramID, float value);
    // Ends an undo group after a pause in parameter changes.
    void timerCallback() override;
    // Any thread, the audio thread included: queues the change for the
    // message thread without allocating or locking.
    void parameterChanged (const juce::String& paramID, float newValue) override;
    // Message thread: maps a parameter value into the engine records.
    virtual void handleParameterChanged (const juce::String& paramID, float value);
    void handleMessage (const juce::Message& message) override;
    // Applies engineConfig to the installed engine, then refreshes the plan
    // view's beam tables.
    void handleAsyncUpdate() override;

    // Message thread: fills the plan view's beam tables from the installed
    // engine, then asks the view for its outlines. Does nothing without a
    // plan view, without an engine, or off the message thread.
    void updateBeams();

    // The pair label a view shows while a width or tilt is edited ("L.R",
    // "LS.RS", "RLS.RRS", "FLU.FRU", "RLU.RRU"); empty for any other ID.
    static juce::String labelForParameter (const juce::String& paramID);

    // Message thread, the editor's undo and redo keys: step back (or
    // forward) through the history until a parameter value changes,
    // skipping transactions that change none, then bring the tree in line
    // with the snapped values. Each returns whether a value changed; both
    // return false and do nothing off the message thread or inside a
    // restore.
    bool undoStep();
    bool redoStep();

    // Posts every parameter's current value again, in host order, marked as
    // restored: on the thread that runs a load, or on the message thread
    // when an editor opens.
    void repostParameters();

    // Any thread, without locking or allocating: true on the thread that
    // runs a restore of this processor (a load, an undo or redo step, a
    // re-post) while it runs, false everywhere else.
    bool isRestoringState() const noexcept;

    // Message thread: hands every queued parameter change to
    // handleParameterChanged, in order. Returns how many were applied.
    int dispatchPendingParameterChanges();
    // Message thread: drains the queue and runs the pending engine update
    // until neither has anything left (a format change queues a change of
    // its own), so the records mirror the parameters when it returns.
    void applyPendingChangesNow();

    // Message thread, every 50 ms while the plan view runs: publishes the
    // peak levels into the meter values, or lets meters and diagnostics fall
    // back when no block was processed since the last call.
    void updateMeters();

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // Silence on every channel; the reported latency stays.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processorLayoutsChanged() override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // The output format that the layout of the main output bus stands for
    // when running under AAX; OutStereo without an output bus or outside AAX.
    OutFormat GetAaxOutputFormat() const;

    // True when the framework created this processor for the AAX wrapper:
    // the one test that every AAX-specific behaviour sits behind.
    bool isAaxLayer() const;

    // Creates an engine for the installed setup changed by request, outside
    // the callback lock, and installs it. Returns the engine's code; on
    // failure nothing changes and the previous instance keeps running.
    int installEngine (const EngineRequest& request);

    // vz_abdec_updateconfig on the installed engine (if any), which clamps
    // engineConfig in place.
    void updateEngineConfig();

    // Every work channel audible, then the roles of each muted pair that the
    // format has silenced (by the pairs' current mute values).
    void refreshChannelEnables (int outFormat);

    // A value fit for dispatch: the parameter's default when not finite, then
    // clamped to its range. Unknown IDs pass unchanged.
    float sanitisedValue (const juce::String& paramID, float value) const;

    // Hands colourMapIndex, as stored, to the registered views (none is
    // registered without an editor): the plan view first, then the side
    // view. Called off the message thread it goes there first.
    virtual void applyColourMapToViews();

    //==============================================================================
    // Parameter families: each fixes range, flags and text conversions; the ID
    // is also the parameter's name and label.
    void addBoolParameter (juce::String paramID, bool defaultOn, bool automatable);
    void addMuteParameter (juce::String paramID);
    void addTrimParam (juce::String paramID);
    void addLevelParam (juce::String paramID);
    void addWidthParam (juce::String paramID, float defaultValue);
    void addPolarParam (juce::String paramID);
    void addTiltParam (juce::String paramID, float defaultValue);

    using ValueToText = juce::String (*) (float);
    using TextToValue = float (*) (const juce::String&);

    // One linear parameter with both conversions; meta and boolean off,
    // generic category.
    void createParameter (const juce::String& paramID,
                          juce::NormalisableRange<float> range,
                          float defaultValue,
                          ValueToText valueToText,
                          TextToValue textToValue,
                          bool automatable,
                          bool discrete);

    // The parameter's default in its own range, as the state tree holds it
    // (not snapped to the interval).
    static float defaultPlainValue (const juce::RangedAudioParameter& parameter);

    // The state tree every parameter starts from: one "PARAM" child per
    // parameter, in host order, holding its default.
    juce::ValueTree createDefaultStateTree() const;

    //==============================================================================
    juce::ListenerList<Listener> listeners;

    // Who takes which lock, and why no two threads can wait for each other:
    // - The audio thread takes only the callback lock (the wrapper does), and
    //   waits for nothing else while it holds it.
    // - The message thread (format installations, the asynchronous update,
    //   the beam queries, the channel enables of a load) and the host's
    //   preparation thread (prepareToPlay) both take recordsLock, then the
    //   callback lock inside it; recordsLock is re-entrant, so
    //   prepareToPlay's installation nests in its own hold. A view's layout
    //   may hold the view's own lock around the beam queries; nothing
    //   holding either processor lock takes a view's lock. Neither takes the state object's lock or waits for
    //   another thread while holding either lock, and the state object calls
    //   back (parameter changes) only into the lock-free queue, so that lock
    //   never nests with these two.
    // - prepareToPlay takes the callback lock itself for everything a block
    //   reads (engine, setup, work buffer, routing, coefficients), so it needs
    //   nothing of the wrapper: a block on the audio thread meanwhile sees
    //   either the old preparation or the new one. releaseResources keeps
    //   everything, so a block after it still finds a valid engine.
    // - The state calls, on a host thread, hold no lock while they wait for
    //   the message thread, which may itself be waiting for recordsLock or
    //   the callback lock: those are held only by threads that never wait for
    //   the message thread, so the wait ends. Destruction waits for the
    //   message manager's lock before it takes any other, for the same
    //   reason. Saving reads
    //   the parameter values (atomics) and writes the stream from a private
    //   copy on the host thread; the copy itself is taken on the message
    //   thread, because the state object's lock covers only its own flush,
    //   copy and replacement, while that flush writes the live tree through
    //   the undo manager, which the message thread's state-value writes use
    //   without it.
    // - The framework's AAX wrapper may call prepareToPlay from its process
    //   callback, with the callback lock held, when a host block outgrows the
    //   prepared size. That is the reverse order: a format installation on
    //   the message thread at the same moment would deadlock. The Linux
    //   formats built here never do it.
    juce::CriticalSection recordsLock;
    vz_abdec_setup engineSetup {};   // describes engine; both change together
    vz_abdec_config engineConfig {};
    vz_abdec_handle* engine = nullptr;
    // Set while no instance could be created at all; the audio path then
    // outputs silence. The next good installation clears it.
    std::atomic<bool> engineMissing { false };
    std::atomic<double> tailSeconds { 0.0 };
    // engineSetup.outformat of the installed engine, for readers that hold
    // no lock (the meters, the views and panels).
    std::atomic<int> installedOutFormat { OutStereo };
    // engineConfig.bf_on != 0, for the same readers.
    std::atomic<bool> beamFormingActive { false };

    std::array<std::atomic<float>, numDiagnostics> diagnostics;
    juce::AudioBuffer<float> workBuffer;
    std::atomic<int> audioActive { 0 };
    // Per output format and speaker role, the peak level shown by the role's
    // meter (points into dezippers, which never move), or null.
    const std::atomic<float>* meterSource[numOutputFormats][numSpeakerRoles] {};
    // 0..3 the trimmed inputs, 4 + ch work channel ch after the mute gains.
    std::array<DezipperControl, numMeters> dezippers;
    std::array<std::atomic<int>, numWorkChannels> channelEnabled;
    std::atomic<float> trimTarget { 1.0f };
    float trimCurrent = 1.0f;
    float smoothingCoefficient = 7.1212556e-4f;
    std::array<Meter, numWorkChannels> channelMeters;
    // Host channel routing per output format for the current output bus, and
    // the input channels the audio path reads; written under the callback
    // lock by layout changes and preparation.
    OutputRouting::Table hostRouting {};
    int routedInputChannels = 4;
    // The registered plan and side views, or null; set and cleared by the
    // views themselves, read on the message thread only.
    SoundFieldView* topViewComponent = nullptr;
    SoundFieldView* sideViewComponent = nullptr;
    juce::AudioProcessorValueTreeState valueTreeState;
    juce::Array<juce::Value> meterValues;
    // The meter values as the OpenGL render thread reads them.
    std::array<std::atomic<float>, numMeters> meterLevels;
    juce::UndoManager undoManager;
    std::atomic<int> colourMapIndex { 0 };

    // Every host parameter in host order, and their indices by ID (built
    // once by initialise).
    std::vector<juce::RangedAudioParameter*> parametersInHostOrder;
    std::unordered_map<juce::String, int> parameterIndexById;
    std::unique_ptr<ParameterChangeQueue> parameterQueue;

    static constexpr int parameterQueueCapacity = 1024;
    static constexpr int parameterQueueIntervalMs = 10;
    static constexpr int undoGroupingMs = 500;
    // How long a state call on another thread waits for the
    // message thread before it takes that thread for stuck and does the work
    // itself (MessageThreadCall).
    static constexpr int messageThreadPatienceMs = 1000;

private:
    // Drains parameterQueue on the message thread.
    class ParameterQueueTimer : public juce::Timer
    {
    public:
        explicit ParameterQueueTimer (BaseAudioProcessor& ownerIn) : owner (ownerIn) {}
        void timerCallback() override { owner.dispatchPendingParameterChanges(); }

    private:
        BaseAudioProcessor& owner;
    };

    // Opens a restore scope on the constructing thread for its lifetime;
    // scopes nest on one thread.
    class RestoreScope
    {
    public:
        explicit RestoreScope (BaseAudioProcessor& ownerIn);
        ~RestoreScope();

    private:
        BaseAudioProcessor& owner;

        JUCE_DECLARE_NON_COPYABLE (RestoreScope)
    };

    // What one drain of the parameter queue has seen so far: a front tilt
    // arriving with a format change is the host's (or the user's) and must
    // not be recentred by it.
    struct DrainBatch
    {
        bool active = false;
        bool frontTiltArrived = false;
        bool recentreAfterBatch = false;
    };

    // What a handler did to the engine records.
    enum class Dispatch
    {
        engineChanged, // the asynchronous update follows
        audioPathOnly, // trim or mutes: the audio path reads them directly
        abandoned      // a failed installation: nothing further happens
    };

    std::optional<float> currentParameterValue (const juce::String& paramID) const;
    void setRateDependentCoefficients (double sampleRate);
    void updateRouting();
    Dispatch dispatchParameter (const juce::String& paramID, float value);
    Dispatch changeInputFormat (int format);
    Dispatch changeOutputFormat (int format);
    void handleMuteChanged (const juce::String& paramID, float value);
    void publishMeter (int index, float level);
    // Message thread (see setStateInformation): the load itself.
    void applyLoadedState (const StateChunk::Contents& loaded);
    juce::ValueTree stateFromLoadedTree (const StateChunk::Contents& loaded) const;
    void alignStateWithParameters();
    void restoreColourMap (const StateChunk::StoredValue& stored);
    // Under AAX: the track's format into the loaded tree, outside the undo
    // history.
    void writeTrackOutputFormat();
    // Writes the centre into LeftRightTilt, through the undo manager.
    void recentreFrontTilt();
    // lr_tilt from the current LeftRightTilt value for the installed format.
    void rederiveFrontTilt();
    // undoStep (backwards) and redoStep.
    bool stepThroughHistory (bool backwards);

    ParameterQueueTimer parameterQueueTimer { *this };
    // The thread that holds the open restore scopes, and how deeply they
    // nest (0: none open).
    std::atomic<juce::Thread::ThreadID> restoringThread { nullptr };
    std::atomic<int> restoreDepth { 0 };
    // Message thread: the mark of the change handleParameterChanged is
    // handling, and the state of the drain in progress.
    bool handlingRestoredChange = false;
    DrainBatch drainBatch;
    juce::WeakReference<BaseAudioProcessor> selfReference;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BaseAudioProcessor)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseAudioProcessor)
};
