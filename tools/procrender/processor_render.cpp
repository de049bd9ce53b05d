/*
 * Drives the plug-in's processor offline, block by block, and gathers its output as planar audio.
 * The processor must be prepared first, which fixes the discrete bus layout and block length that
 * the render loop relies on. The output format, read once before the loop, decides how many
 * channels are kept and which host channel each one comes from.
 */
#include "tools/procrender/processor_render.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "processor/ParamIds.h"

namespace procrender {

int outputChannelCount(int outformat) {
    static const int kChannels[numOutputFormats] = {4, 4, 1, 2, 6, 8, 8, 10, 10, 12};
    return outformat >= 0 && outformat < numOutputFormats ? kChannels[outformat] : 0;
}

int hostChannelFor(int outformat, int channel, int hostChannels) {
    // On 12 host channels, channels 6 and 7 of 5.1.2 are read from 8 and 9, while channels 0 to 5
    // stay where they are.
    const bool shifted = (outformat == BaseAudioProcessor::Out5_1_2 && hostChannels >= 9) ||
                         (outformat == BaseAudioProcessor::Out5_1_4 && hostChannels >= 11);
    return shifted && channel >= 6 ? channel + 2 : channel;
}

int currentOutputFormat(BaseAudioProcessor& processor) {
    const float v = processor.valueTreeState.getRawParameterValue(ParamIds::outputFormat)->load();
    return juce::jlimit(0, numOutputFormats - 1, (int)std::lround(v));
}

void prepareProcessor(BaseAudioProcessor& processor, double rate, int block) {
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::discreteChannels(kHostInputs));
    layout.outputBuses.add(juce::AudioChannelSet::discreteChannels(kHostOutputs));
    processor.setBusesLayout(layout);
    processor.setRateAndBufferSizeDetails(rate, block);
    processor.prepareToPlay(rate, block);
}

render::RenderStats renderThroughProcessor(BaseAudioProcessor& processor, const render::Audio& in, int block,
                                           bool compensate, render::Audio& out) {
    const int outformat = currentOutputFormat(processor);
    const int nout = outputChannelCount(outformat);
    const size_t frames = in.frames();
    const size_t latency = (size_t)std::max(0, processor.getLatencySamples());
    const size_t total = frames + latency;
    const size_t skip = compensate ? latency : 0;
    out.rate = in.rate;
    // `out` must not be the same object as `in`: resizing replaces its samples before the input is
    // read.
    out.resize((size_t)nout, total - skip);

    int hostChannel[kHostOutputs];
    for (int c = 0; c < nout; ++c) hostChannel[c] = hostChannelFor(outformat, c, kHostOutputs);

    juce::AudioBuffer<float> buffer(kHostOutputs, block);
    juce::MidiBuffer midi;
    const auto start = std::chrono::steady_clock::now();
    for (size_t pos = 0; pos < total; pos += (size_t)block) {
        const int n = (int)std::min((size_t)block, total - pos);
        // The same buffer, n samples long: a host's last block may be short.
        buffer.setSize(kHostOutputs, n, false, false, true);
        // Processing is in place, so the buffer still holds the previous block's output. Clearing
        // it also supplies the zeros after the input's end.
        buffer.clear();
        // With 1000 input frames, latency 100 and block 256, the block at 768 takes 232 real
        // samples, and the last one, 76 long, takes none.
        const size_t real = pos < frames ? std::min((size_t)n, frames - pos) : 0;
        for (int c = 0; c < kHostInputs && c < (int)in.channelCount(); ++c)
            std::copy_n(in.channels[(size_t)c].begin() + (long)pos, real, buffer.getWritePointer(c));
        {
            const juce::ScopedLock lock(processor.getCallbackLock());
            processor.processBlock(buffer, midi);
        }
        // With compensation, latency 100 and block 128, the first block drops 100 samples and
        // writes 28 from index 0; the second writes from index 28.
        const size_t from = pos < skip ? std::min((size_t)n, skip - pos) : 0;
        for (int c = 0; c < nout; ++c) {
            const float* src = buffer.getReadPointer(hostChannel[c]);
            std::copy(src + from, src + n, out.channels[(size_t)c].begin() + (long)(pos + from - skip));
        }
    }
    render::RenderStats stats;
    stats.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Includes the latency tail, since the timed loop processed that too.
    stats.audioSeconds = in.rate > 0 ? (double)total / in.rate : 0.0;
    return stats;
}

} // namespace procrender
