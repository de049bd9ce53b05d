// Which loudspeaker pairs an output format has: the one table the outputs
// and advanced panels dim and disable their pairs by.
#pragma once

// pairIndex: the order of loudspeakerPairs() (L.R, C, LFE, LS.RS, RLS.RRS,
// FLU.FRU, RLU.RRU); format: BaseAudioProcessor::OutFormat. Neither
// B-format has a pair; an index or format outside the tables has none.
inline bool isPairInOutputFormat (int pairIndex, int format) noexcept
{
    if (format < 0 || format > 9)
        return false;

    switch (pairIndex)
    {
        case 0:
            return format >= 3;
        case 1:
            return format >= 2 && format != 3;
        case 2:
        case 3:
            return format >= 4;
        case 4:
            return format == 5 || format == 7 || format == 9;
        case 5:
            return format >= 6;
        case 6:
            return format >= 8;
        default:
            return false;
    }
}
