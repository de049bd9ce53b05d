#include "tools/procrender/parameter_settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "processor/ParamIds.h"

namespace procrender {

namespace {

// The loop runs at least this long per pump, so that the framework's own
// timers and posted messages (the state tree's flush among them) run too.
constexpr double kMinimumPumpMs = 20.0;
// An asynchronous update still pending after this long will not come.
constexpr double kMaximumPumpMs = 5000.0;

bool parseFinite(const std::string& text, float& value) {
    if (text.empty() || std::isspace((unsigned char)text[0])) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v)) return false;
    value = (float)v;
    return std::isfinite(value);
}

std::string formatBound(float x) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", (double)x);
    return text;
}

bool isFormatParameter(const juce::RangedAudioParameter& p) {
    return p.paramID == ParamIds::inputFormat || p.paramID == ParamIds::outputFormat;
}

void apply(BaseAudioProcessor& processor, const ResolvedSetting& s) {
    s.parameter->beginChangeGesture();
    s.parameter->setValueNotifyingHost(s.parameter->convertTo0to1(s.value));
    s.parameter->endChangeGesture();
    pumpMessages(processor);
}

} // namespace

bool resolveSettings(juce::AudioProcessorValueTreeState& state, const std::vector<ParameterSetting>& settings,
                     std::vector<ResolvedSetting>& resolved, std::string& error) {
    resolved.clear();
    for (const ParameterSetting& s : settings) {
        juce::RangedAudioParameter* p = state.getParameter(juce::String(s.id));
        if (p == nullptr) {
            error = "unknown parameter ID: " + s.id;
            return false;
        }
        const auto& range = p->getNormalisableRange();
        float v = 0.0f;
        if (!parseFinite(s.text, v) || v < range.start || v > range.end) {
            error = "value " + s.text + " for " + s.id + " is not a number in " + formatBound(range.start) + ".." +
                    formatBound(range.end);
            return false;
        }
        resolved.push_back({p, v});
    }
    return true;
}

void applySettings(BaseAudioProcessor& processor, const std::vector<ResolvedSetting>& settings) {
    for (const ResolvedSetting& s : settings)
        if (isFormatParameter(*s.parameter)) apply(processor, s);
    for (const ResolvedSetting& s : settings)
        if (!isFormatParameter(*s.parameter)) apply(processor, s);
}

void pumpMessages(BaseAudioProcessor& processor) {
    auto* mm = juce::MessageManager::getInstance();
    const double start = juce::Time::getMillisecondCounterHiRes();
    for (;;) {
        mm->runDispatchLoopUntil(5);
        // The processor's queue is drained by a timer of its own; this hands
        // what is queued to the dispatch now, follow-up changes included.
        processor.applyPendingChangesNow();
        const double elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        if (elapsed >= kMaximumPumpMs) break;
        if (elapsed >= kMinimumPumpMs && !processor.isUpdatePending()) break;
    }
}

} // namespace procrender
