// The processors hosts get: the plug-in's entry point makes the plug-in's
// own subclass, and each processor opens the editor it should.
#include "editor/PluginEditor.h"
#include "processor/PluginEntry.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Puts the bare constructor and the entry point through one table of checks: first the dynamic
// type of the processor, then that of the editor it creates. A second test compares two results of
// the entry point.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

TEST (Entry, EachProcessorGivesItsEditor)
{
    struct Row
    {
        const char* made;
        std::function<juce::AudioProcessor*()> make;
        bool isPlugin;
    };

    const Row rows[] = {
        { "TovProcessor, constructed", [] { return new TovProcessor(); }, false },
        { "createPluginFilter()", [] { return createPluginFilter(); }, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.made);
        std::unique_ptr<juce::AudioProcessor> processor (row.make());
        // Fatal, because the lines below dereference the pointer.
        ASSERT_NE (processor, nullptr);
        EXPECT_NE (dynamic_cast<TovProcessor*> (processor.get()), nullptr);
        // Tells the rows apart: an entry point that returned a plain TovProcessor would pass the
        // cast above and fail here.
        EXPECT_EQ (dynamic_cast<PelloranPlugin*> (processor.get()) != nullptr, row.isPlugin);
        EXPECT_TRUE (processor->hasEditor());

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        ASSERT_NE (editor, nullptr);
        if (row.isPlugin)
        {
            EXPECT_NE (dynamic_cast<PelloranByQuonAudioProcessorEditor*> (editor.get()), nullptr);
        }
        else
        {
            EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()), nullptr);
        }
        EXPECT_EQ (editor->getAudioProcessor(), processor.get());
        // The editor keeps a reference to its processor, so it must be destroyed first.
        editor.reset();
    }
}

// Two instances from the entry point are independent processors.
TEST (Entry, EveryCallMakesANewInstance)
{
    std::unique_ptr<juce::AudioProcessor> first (createPluginFilter()), second (createPluginFilter());
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    // Both objects are still alive here, so an address reused after a deletion cannot blur the
    // comparison.
    EXPECT_NE (first.get(), second.get());
    EXPECT_EQ (first->getName(), second->getName());
}
