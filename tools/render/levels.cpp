/*
 * Measures peak and RMS per channel and turns levels and channel numbers into text for reports.
 * Measurements stay linear; conversion to decibels happens only when a value is formatted. Channel
 * names come from one list of speakers, from which each loudspeaker layout picks by index.
 */
#include "tools/render/levels.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace render {

std::vector<Level> measureLevels(const Audio& audio, size_t begin, size_t end) {
    std::vector<Level> levels(audio.channelCount());
    // The range is half-open and cut to the signal's length. An empty range returns early, which
    // also keeps the RMS division below from dividing by zero.
    if (end > audio.frames()) end = audio.frames();
    if (begin >= end) return levels;
    for (size_t c = 0; c < audio.channelCount(); ++c) {
        double peak = 0.0, sum = 0.0;
        for (size_t i = begin; i < end; ++i) {
            const double x = audio.channels[c][i];
            peak = std::fmax(peak, std::fabs(x));
            sum += x * x;
        }
        levels[c].peak = peak;
        // Samples 0.3 and -0.4 give a peak of 0.4 and an RMS of sqrt(0.25 / 2) = 0.354.
        levels[c].rms = std::sqrt(sum / (double)(end - begin));
    }
    return levels;
}

// 0.1 gives -20 dB; zero gives minus infinity instead of reaching the logarithm.
double toDbfs(double x) { return x > 0.0 ? 20.0 * std::log10(x) : -std::numeric_limits<double>::infinity(); }

// The text is right-aligned to at least `width` characters: 0.5 at width 8 gives "-6.02" after
// three spaces.
std::string formatDbfs(double x, int width) {
    char text[32];
    const double db = toDbfs(x);
    if (std::isinf(db))
        std::snprintf(text, sizeof text, "%*s", width, "-inf");
    else
        std::snprintf(text, sizeof text, "%*.2f", width, db);
    return text;
}

std::string outputChannelName(int outformat, int channel) {
    static const char* const kFuma[] = {"W", "X", "Y", "Z"};
    static const char* const kAmbix[] = {"W", "Y", "Z", "X"};
    static const char* const kMono[] = {"C"};
    // The layout tables below hold indices into this list, so reordering it would rename their
    // channels.
    static const char* const kSpeakers[] = {"L", "R", "C", "LFE", "Ls", "Rs", "Rls", "Rrs", "Flu", "Fru", "Rlu", "Rru"};
    // Which speaker names each loudspeaker layout uses, in channel order.
    static const int k51[] = {0, 1, 2, 3, 4, 5};
    static const int k71[] = {0, 1, 2, 3, 4, 5, 6, 7};
    // Skips the rear pair: channel 6 maps to index 8, "Flu", whereas in 7.1 it is "Rls".
    static const int k512[] = {0, 1, 2, 3, 4, 5, 8, 9};
    static const int k712[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    static const int k514[] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11};
    static const int k714[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    struct Row {
        const int* speakers;
        int count;
    };
    const auto bformat = [&](const char* const* names) -> std::string {
        return channel >= 0 && channel < 4 ? names[channel] : "ch" + std::to_string(channel + 1);
    };
    const auto speakers = [&](Row row) -> std::string {
        return channel >= 0 && channel < row.count ? kSpeakers[row.speakers[channel]]
                                                   : "ch" + std::to_string(channel + 1);
    };
    switch (outformat) {
    case 0:
    case 10:
    case 11: return bformat(kFuma);
    case 1: return bformat(kAmbix);
    case 2: return channel == 0 ? kMono[0] : "ch" + std::to_string(channel + 1);
    // Stereo borrows the first two entries of the 5.1 table; the count of 2 sends channel 2 to the
    // fallback name "ch3".
    case 3: return speakers({k51, 2});
    case 4: return speakers({k51, 6});
    case 5: return speakers({k71, 8});
    case 6: return speakers({k512, 8});
    case 7: return speakers({k712, 10});
    case 8: return speakers({k514, 10});
    case 9: return speakers({k714, 12});
    default: return "ch" + std::to_string(channel + 1);
    }
}

} // namespace render
