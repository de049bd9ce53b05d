// Small records of the audio path: peak followers, smoothed channel gains and
// the indices of the meter values.
#pragma once

#include <atomic>
#include <cmath>

// Peak follower. Per sample with input x: level = |x| when |x| > level, else
// level x decay. decay = 10^(-3 / (2 fs)) lets the level fall 60 dB in 2 s.
// level is read by the message thread while the audio thread writes it.
struct DezipperControl
{
    std::atomic<float> level { 0.0f }; // linear peak
    float decay = 0.0f;                // per-sample factor
};

// One step of a one-pole glide: (1 - coeff) x current + coeff x target.
// In single precision the recurrence stalls a few units in the last place
// short of its target (about 1e-4 of it at 44.1 kHz) and would hold that
// error for good; a step that no longer comes closer lands on the target.
inline float glideTowards (float current, float target, float coeff)
{
    const float next = (1.0f - coeff) * current + coeff * target;
    return std::abs (target - next) < std::abs (target - current) ? next : target;
}

// Smoothed gain of one work channel: per sample
// current = glideTowards (current, target, coeff).
struct Meter
{
    float target = 0.0f;         // 1 audible, 0 muted
    float current = 0.0f;        // gain applied to the channel
    float coeff = 6.542843e-4f;  // one-pole coefficient, 5 Hz corner
};

// Index into the processor's 16 meter values: the four input channels, then
// the twelve output roles.
enum MeterIds
{
    InputMeter1 = 0,
    InputMeter2,
    InputMeter3,
    InputMeter4,
    LeftOutputMeter,
    RightOutputMeter,
    CentreOutputMeter,
    LfeOutputMeter,
    LsOutputMeter,
    RsOutputMeter,
    RlsOutputMeter,
    RrsOutputMeter,
    FluOutputMeter,
    FruOutputMeter,
    RluOutputMeter,
    RruOutputMeter
};

// Loudspeaker roles: the columns of the processor's channel map, and the
// output meters 4 + role.
enum SpeakerRole
{
    RoleLeft = 0,
    RoleRight,
    RoleCentre,
    RoleLfe,
    RoleLs,
    RoleRs,
    RoleRls,
    RoleRrs,
    RoleFlu,
    RoleFru,
    RoleRlu,
    RoleRru
};

constexpr int numMeters = 16;
constexpr int numWorkChannels = 12;
constexpr int numSpeakerRoles = 12;
constexpr int numOutputFormats = 10;
