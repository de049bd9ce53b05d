// Runs a whole signal through the plug-in's processor as a host would: four
// discrete input channels, twelve discrete output channels, prepared for the
// signal's rate and a fixed block length, every block under the processor's
// callback lock.
#pragma once

#include "processor/PluginProcessor.h"
#include "tools/render/audio.h"
#include "tools/render/render_driver.h"

namespace procrender {

constexpr int kHostInputs = 4;
constexpr int kHostOutputs = 12;

// Channels of output format `outformat` (0..9) in the engine's order.
int outputChannelCount(int outformat);

// The host channel that carries engine channel `channel` of `outformat` on a
// discrete layout of `hostChannels`: the processor moves the height pair(s)
// of 5.1.2 and 5.1.4 behind a silent rear pair when the layout has room for
// 7.1.2 or 7.1.4.
int hostChannelFor(int outformat, int channel, int hostChannels);

// The installed output format, as the OutputFormat parameter holds it.
int currentOutputFormat(BaseAudioProcessor& processor);

// Sets the discrete layouts and calls prepareToPlay(rate, block).
void prepareProcessor(BaseAudioProcessor& processor, double rate, int block);

// Feeds `in` (4 channels) and then the processor's latency in zeros, in
// blocks of `block` samples, and collects the current output format's
// channels in the engine's order: in.frames() + latency samples each, or
// with `compensate` as many as the input, aligned with it (the first latency
// samples dropped). The processor must have been prepared for `block`.
render::RenderStats renderThroughProcessor(BaseAudioProcessor& processor, const render::Audio& in, int block,
                                           bool compensate, render::Audio& out);

} // namespace procrender
