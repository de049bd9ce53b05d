// A parameter change carried to the message thread as a message; the
// receiver's handleMessage acts on it. Components post these from their own
// parameter callbacks. (The processor hands its host parameters over through
// its preallocated queue instead, because posting allocates and locks and
// hosts change parameters on the audio thread; it posts only IDs outside its
// table.)
#pragma once

#include <juce_events/juce_events.h>

class ParamChangeMessage : public juce::Message
{
public:
    ParamChangeMessage (const juce::String& id, float newValue) : paramID (id), value (newValue) {}

    juce::String paramID; // a ParamIds constant
    float value;          // the parameter's plain (denormalised) value
};
