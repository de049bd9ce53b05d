// A parameter change carried to the message thread: parameter callbacks run
// on whatever thread changed the value and only post one of these; the
// receiver's handleMessage acts on it.
#pragma once

#include <juce_events/juce_events.h>

class ParamChangeMessage : public juce::Message
{
public:
    ParamChangeMessage (const juce::String& id, float newValue) : paramID (id), value (newValue) {}

    juce::String paramID; // a ParamIds constant
    float value;          // the parameter's plain (denormalised) value
};
