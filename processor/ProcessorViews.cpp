// What the processor gives the sound-field views: the plan view's beam
// tables, the pair labels of their value popup, and the colour map.
#include "processor/PluginProcessor.h"

void BaseAudioProcessor::updateBeams()
{
    // The tables are the view's, and the view reads them on the message
    // thread only.
    if (! juce::MessageManager::existsAndIsCurrentThread() || topViewComponent == nullptr)
        return;

    constexpr int maxBeams = SoundFieldView::maxBeams;
    vz_abdec_beamid ids[maxBeams];
    vz_abdec_beamdir dirs[maxBeams];
    vz_abdec_beampoint points[maxBeams];

    {
        // prepareToPlay rewrites the records on a host thread under
        // recordsLock; the engine calls need the callback lock as well. One
        // hold covers every query, so the audio thread waits once.
        const juce::ScopedLock records (recordsLock);
        const juce::ScopedLock callback (getCallbackLock());

        if (engine == nullptr)
            return;

        auto& view = *topViewComponent;
        const int n = engineSetup.nbeams;

        // The query buffers hold maxBeams records: an engine claiming more
        // is not asked at all.
        if (n < 0 || n > maxBeams)
        {
            view.numBeams = 0;
        }
        else
        {
            vz_abdec_beamids (engine, &engineSetup, &engineConfig, ids, dirs);

            for (int b = 0; b < n; ++b)
            {
                view.beamRoles[b] = ids[b].role;
                view.beamAzimuths[b] = dirs[b].azimuth;
            }

            // Linear radii (logarithmic range 0), one call per whole degree.
            for (int a = 0; a < SoundFieldView::responsePoints; ++a)
            {
                vz_abdec_beamresponses (engine, &engineSetup, &engineConfig, points, 0.0f, (float) a);

                for (int b = 0; b < n; ++b)
                {
                    view.responseX[b][a] = points[b].x;
                    view.responseY[b][a] = points[b].y;
                    view.responseZ[b][a] = points[b].z;
                }
            }

            view.numBeams = n;
        }
    }

    // Outside both locks: building the outlines allocates and frees paths,
    // which must never lengthen a hold the audio thread may wait for.
    if (topViewComponent != nullptr)
        topViewComponent->createPolars();
}

juce::String BaseAudioProcessor::labelForParameter (const juce::String& paramID)
{
    struct Row
    {
        const juce::String* width;
        const juce::String* tilt;
        const char* label;
    };

    static const Row rows[] = {
        { &ParamIds::leftRight_Width, &ParamIds::leftRight_Tilt, "L.R" },
        { &ParamIds::ls_rs_Width, &ParamIds::ls_rs_Tilt, "LS.RS" },
        { &ParamIds::rls_rrs_Width, &ParamIds::rls_rrs_Tilt, "RLS.RRS" },
        { &ParamIds::flu_fru_Width, &ParamIds::flu_fru_Tilt, "FLU.FRU" },
        { &ParamIds::rlu_rru_Width, &ParamIds::rlu_rru_Tilt, "RLU.RRU" },
    };

    for (const auto& row : rows)
        if (paramID == *row.width || paramID == *row.tilt)
            return row.label;

    return {};
}

void BaseAudioProcessor::applyColourMapToViews()
{
    // The views rebuild their colour tables under their own locks, which
    // their layout and rendering take too: only the message thread may ask.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        juce::MessageManager::callAsync ([processor = selfReference] {
            if (auto* self = processor.get())
                self->applyColourMapToViews();
        });
        return;
    }

    // As stored: the views fall back to map 0 for an index they lack.
    const int index = colourMapIndex.load (std::memory_order_relaxed);

    if (topViewComponent != nullptr)
        topViewComponent->rebuildColourMap (index);

    if (sideViewComponent != nullptr)
        sideViewComponent->rebuildColourMap (index);
}
