// The plug-in's editor inside the built VST3 and LV2 bundles, opened on a
// live display (tools/with-xvfb.sh) as a host opens it: the bundle loaded
// and prepared, noise processed, the host's editor shown borderless at
// (0, 0), then the plug-in's own view embedded in it, its size, and what a
// screenshot of the screen shows.
//
// The host's editor is only a frame: the plug-in draws into an X window of
// its own, made through its own copy of JUCE and its own connection to the
// server, which the frame embeds. The test waits for that window rather
// than for the frame, and it never sleeps for a fixed time: every wait
// pumps the host's message loop and processes audio until its condition
// holds or the deadline passes.
#include "hosted_render.h"
#include "tests/gui/foreign_windows.h"
#include "tests/gui/gl_capture.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace
{
using namespace hosted;

constexpr int editorWidth = 750;
constexpr int editorHeight = 720;
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr juce::uint32 deadlineMs = 20000;

// The input header's fill and the polar panel's background, where nothing
// else is drawn over them; and the four input meters, lit by the noise the
// host feeds (the editor shows the instance that processes it: the LV2 host
// makes a new one at every preparation).
struct Probe
{
    juce::Point<int> at;
    juce::Colour expected;
};
const Probe probes[] = {
    { { 3, 3 }, juce::Colour (0xff1a1a1a) },    { { 375, 210 }, juce::Colour (0xff323232) },
    { { 35, 137 }, juce::Colour (0xff3ecd0c) }, { { 59, 137 }, juce::Colour (0xff3ecd0c) },
    { { 83, 137 }, juce::Colour (0xff3ecd0c) }, { { 107, 137 }, juce::Colour (0xff3ecd0c) },
};

std::string hex (juce::Colour c)
{
    return c.toDisplayString (false).toStdString();
}

std::string describe (const std::vector<guitest::ForeignWindow>& windows)
{
    std::ostringstream out;
    for (const auto& w : windows)
        out << " 0x" << std::hex << w.id << std::dec << " " << w.width << "x" << w.height
            << (w.viewable ? " viewable" : " not viewable") << ";";
    return windows.empty() ? std::string (" none") : out.str();
}

class HostedEditor
    : public LoadedPlugin
    , public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        // The hosted tests' helpers point DISPLAY at nothing; these show
        // windows, on the server the runner started.
        ASSERT_FALSE (startingDisplay.empty()) << "no display: run this through tools/with-xvfb.sh";
        setenv ("DISPLAY", startingDisplay.c_str(), 1);
        windows = std::make_unique<guitest::ForeignWindows>();
        ASSERT_TRUE (windows->isConnected()) << "cannot connect to " << startingDisplay;
    }

    void TearDown() override
    {
        closeEditor();
        unload();
    }

    // One block of noise through the host's processBlock, then the host's
    // message loop for a moment; until the condition holds or the deadline
    // passes. Returns whether it held.
    bool runUntil (const std::function<bool()>& condition, juce::uint32 deadline)
    {
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            render (*instance, noise (blockSize, seed++), blockSize);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            fitLv2Embedding();
        }
        return true;
    }

    unsigned long editorWindow() const
    {
        auto* peer = editor != nullptr ? editor->getPeer() : nullptr;
        return peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
    }

    std::vector<guitest::ForeignWindow> pluginWindows() const { return windows->below (editorWindow()); }

    bool pluginViewShown() const
    {
        for (const auto& w : pluginWindows())
            if (w.viewable)
                return true;
        return false;
    }

    // JUCE's LV2 host embeds the plug-in's window in a desktop component
    // of its own (an XEmbedComponent) whose window it then reparents into
    // the editor. That component never learns the size its window gets
    // there: it stays 1 x 1, and so does the window around the plug-in's
    // view, which is then shown through a single pixel. A host would size
    // it with the editor; so does the test, whenever it pumps.
    void fitLv2Embedding()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
        {
            auto* c = desktop.getComponent (i);
            if (c != editor.get() && dynamic_cast<juce::XEmbedComponent*> (c) != nullptr
                && c->getBounds() != editor->getLocalBounds())
                c->setBounds (editor->getLocalBounds());
        }
    }

    // Every message posted to the host's queue so far has been delivered,
    // three times over: the wrappers' own replies to the previous round
    // (resizes, repaints, timers of the embedding) run too.
    void waitForQuietQueue()
    {
        for (int round = 0; round < 3; ++round)
        {
            auto delivered = std::make_shared<bool> (false);
            juce::MessageManager::callAsync ([delivered] { *delivered = true; });

            const auto deadline = juce::Time::getMillisecondCounter() + deadlineMs;
            while (! *delivered && juce::Time::getMillisecondCounter() < deadline)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

            ASSERT_TRUE (*delivered) << "the host's message queue never drained";
        }
    }

    // The editor goes before the instance that made it, and only once the
    // host's queue holds nothing more for it.
    void closeEditor()
    {
        if (editor == nullptr)
            return;

        editor->setVisible (false);
        waitForQuietQueue();
        editor.reset();
        waitForQuietQueue();
    }

    void openAndCheck (const char* screenshotName)
    {
        instance = createInstance (GetParam(), sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (sampleRate, blockSize);
        render (*instance, noise ((int) sampleRate / 2, seed++), blockSize);

        editor.reset (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);

        const auto deadline = juce::Time::getMillisecondCounter() + deadlineMs;

        ASSERT_TRUE (runUntil ([this] { return pluginViewShown(); }, deadline))
            << "the plug-in's view was not shown inside the host's editor within 20 s; windows of other clients below it:"
            << describe (pluginWindows());

        // The frame takes the view's size from what the plug-in reports,
        // which may come after the view is shown (the LV2 host learns it
        // from the UI's resize request).
        const bool sized = runUntil (
            [this] { return editor->getWidth() == editorWidth && editor->getHeight() == editorHeight; }, deadline);
        EXPECT_TRUE (sized) << "the host's editor is " << editor->getWidth() << "x" << editor->getHeight()
                            << "; the plug-in's windows:" << describe (pluginWindows());

        // The outermost of the plug-in's windows is its editor's own.
        const auto view = pluginWindows();
        ASSERT_FALSE (view.empty());
        EXPECT_EQ (view.front().width, editorWidth);
        EXPECT_EQ (view.front().height, editorHeight);

        const auto file = guitest::artefactsFolder().getChildFile (screenshotName);
        juce::Image shot;
        const auto shows = [&]
        {
            for (const auto& probe : probes)
                if (shot.getPixelAt (probe.at.x, probe.at.y).withAlpha ((juce::uint8) 0xff) != probe.expected)
                    return false;
            return true;
        };

        do
        {
            shot = guitest::screenshot (file, editorWidth, editorHeight);
            ASSERT_TRUE (shot.isValid()) << "cannot read " << file.getFullPathName();
            if (shows())
                break;
            runUntil ([] { return false; }, juce::Time::getMillisecondCounter() + 100);
        } while (juce::Time::getMillisecondCounter() < deadline);

        for (const auto& probe : probes)
            EXPECT_EQ (hex (shot.getPixelAt (probe.at.x, probe.at.y)), hex (probe.expected))
                << "at (" << probe.at.x << ", " << probe.at.y << ") of " << file.getFullPathName();
    }

    std::unique_ptr<guitest::ForeignWindows> windows;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::int64 seed = 1;
};
} // namespace

TEST_P (HostedEditor, ShowsThePluginsEditor)
{
    openAndCheck (GetParam() == Format::vst3 ? "hosted-vst3.png" : "hosted-lv2.png");
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostedEditor, ::testing::Values (Format::vst3, Format::lv2), hosted::formatName);
