// The plug-in's whole editor on a live OpenGL context under Xvfb, with the
// plug-in's own processor fed in real time (editor_scene.h).
//
//   EditorGui.Smoke  open, render 100 frames with audio and a cross-fade,
//                    close; three times. Under AddressSanitizer it runs
//                    with LeakSanitizer on.
//
// The end-to-end checks with real mouse and key events are the harness's
// editor mode, driven by tests/gui/editor_e2e.sh.
#include "tests/gui/editor_scene.h"

#include <gtest/gtest.h>

using namespace editorgui;

TEST (EditorGui, Smoke)
{
    // The wall clock paces the rings: a smoke run needs frames, not a ring
    // update in each.
    EditorScene scene (true, false);
    scene.feeder->setInput (guitest::RealtimeFeeder::Input::noise);
    const int formats[] = { BaseAudioProcessor::Out5_1, BaseAudioProcessor::Out7_1_4,
                            BaseAudioProcessor::OutBFormatFuMa };

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        scene.open();
        ASSERT_TRUE (scene.hasViews()) << "the plug-in's editor has no sound-field views";
        const long before = scene.clock.count();

        // A format change half-way: the views cross-fade while frames run.
        scene.waitForFrames (50);
        auto* format = scene.processor.valueTreeState.getParameter (ParamIds::outputFormat);
        format->setValueNotifyingHost (format->convertTo0to1 ((float) formats[round]));
        scene.waitForFrames (50);

        EXPECT_GE (scene.clock.count() - before, 100);
        EXPECT_TRUE (scene.close()) << "the context closed before both views were told, or after one had gone";
    }

    EXPECT_EQ (scene.feeder->allocations(), 0);
    EXPECT_GT (scene.feeder->blocksProcessed(), 0);
}
