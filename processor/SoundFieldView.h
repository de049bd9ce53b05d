// What the processor knows of a sound-field view: the beam tables it fills
// for the plan view, and the three calls it makes into a registered view.
//
// A view registers itself by setting the processor's topViewComponent (plan
// view) or sideViewComponent (side view) to itself, and clears that pointer
// before it goes. The processor calls into a view only on the message thread
// and never while it holds one of its own locks (see PluginProcessor.h), so a
// view may take its own lock, then the processor's, inside any of the calls.
//
// Tables (plan view only), written by BaseAudioProcessor::updateBeams and
// read by the view's drawing; message thread only:
// - numBeams: beams of the installed engine, 0..maxBeams; only the first
//   numBeams rows of the other tables are meaningful, later rows keep what an
//   earlier, larger format left there;
// - beamRoles[b]: the engine's role bits of beam b (VZ_BEAM_...);
// - beamAzimuths[b]: degrees, -180..180, clockwise-positive (negative to the
//   left), the global rotation included;
// - responseX/Y/Z[b][a]: the point of beam b's polar curve at whole degree a
//   (0..360) off its axis, linear radius; x to the front, y to the right,
//   z always 0.
#pragma once

class SoundFieldView
{
public:
    static constexpr int maxBeams = 20;
    static constexpr int responsePoints = 361;

    virtual ~SoundFieldView() = default;

    // After the tables changed: rebuilds the beam outlines from them.
    virtual void createPolars() = 0;
    // After a real output-format change: rebuilds the tilt handles.
    virtual void makeElevationPaths() = 0;
    // Rebuilds the energy ring's colours for the colour map of this index;
    // an index outside 0..13 selects map 0.
    virtual void rebuildColourMap (int index) = 0;

    int numBeams = 0;
    int beamRoles[maxBeams] {};
    float beamAzimuths[maxBeams] {};
    float responseX[maxBeams][responsePoints] {};
    float responseY[maxBeams][responsePoints] {};
    float responseZ[maxBeams][responsePoints] {};
};
