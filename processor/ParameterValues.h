// Meanings of the values of two integer-valued host parameters.
#pragma once

// The microphone orientation parameter: how the microphone was mounted.
enum MicOrientation
{
    Upright = 0,
    Horizontal = 1,
    Inverted = 2
};

// The seven pair mutes. Any value other than MuteOff silences the pair;
// MutedBySolo marks a pair silenced because another pair is soloed.
enum MuteState
{
    MuteOff = 0,
    MuteOn = 1,
    MutedBySolo = 2
};
