// Which work channel each host output channel carries, per output format.
//
// Computed whenever the bus layout or the preparation changes, never on the
// audio thread. The rules, for an output bus of n channels:
// - Mono on two or more channels: the beam on host channels 0 and 1 (only
//   on 0 under AAX).
// - 5.1.4 or 7.1.4 on the framework's named 7.1.4 layout: every role on the
//   channel of its type (the named layout orders channels by type: L R C LFE
//   Lss Rss Tfl Tfr Trl Trr Lrs Rrs), roles the format lacks silent.
// - 5.1.2 on nine or more channels, or 5.1.4 on eleven or more: L R C LFE
//   Ls Rs on 0..5, 6 and 7 silent, the height channels from 8 on (so the mix
//   sits on a 7.1.2 or 7.1.4 layout with that layout's rear pair silent).
// - Everything else: host channel c carries work channel c.
// Host channels beyond the output bus, and beyond the twelve work channels,
// are silent.
#pragma once

#include "processor/AudioPathTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace OutputRouting
{
constexpr int silent = -1;

// table[format][hostChannel]: work channel, or silent.
using Table = int[numOutputFormats][numWorkChannels];

void compute (const juce::AudioChannelSet& output, bool aaxLayer, Table& table);
} // namespace OutputRouting
