// What GUI tests on a live display need besides components: waiting for the
// render thread with a hard deadline, the OpenGL layer of a frame read back
// with glReadPixels, screenshots of the composited screen through
// ImageMagick's import, and the build folder's test-artefacts/ folder.
//
// A missed deadline or a missing tool ends the program with exit status 1
// and one "error: ..." line: such a run has no result to report.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace guitest
{
// Ends the program at once: the display or its tools are not there.
[[noreturn]] inline void giveUp (const char* message)
{
    std::fprintf (stderr, "error: %s\n", message);
    std::fflush (stdout);
    std::fflush (stderr);
    std::_Exit (1);
}

// Runs the message loop until the predicate holds; gives up with the
// message after timeoutMs.
inline void pumpUntilOrGiveUp (const std::function<bool()>& predicate, int timeoutMs, const char* message)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! predicate())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            giveUp (message);

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
}

// The colour buffer of the frame being rendered, read with glReadPixels on
// the render thread; pixel (0, 0) is the top-left corner.
struct FrameLayer
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba; // bottom row first, as OpenGL returns it

    // Render thread, context active, after everything of the layer is drawn.
    void read (int w, int h)
    {
        width = w;
        height = h;
        rgba.resize ((size_t) (w * h * 4));
        juce::gl::glPixelStorei (juce::gl::GL_PACK_ALIGNMENT, 1);
        juce::gl::glReadPixels (0, 0, w, h, juce::gl::GL_RGBA, juce::gl::GL_UNSIGNED_BYTE, rgba.data());
    }

    bool isEmpty() const { return rgba.empty(); }

    juce::Colour pixelAt (int x, int y) const
    {
        const auto* p = rgba.data() + 4 * ((size_t) (height - 1 - y) * (size_t) width + (size_t) x);
        return juce::Colour (p[0], p[1], p[2]);
    }

    juce::Image toImage() const
    {
        juce::Image image (juce::Image::RGB, width, height, false, juce::SoftwareImageType());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixelAt (x, y, pixelAt (x, y));
        return image;
    }
};

// <build folder>/test-artefacts, made when missing.
inline juce::File artefactsFolder()
{
    const juce::File folder (PELLORAN_TEST_ARTEFACTS);
    if (! folder.createDirectory())
        giveUp ("cannot create the test-artefacts folder");
    return folder;
}

inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

// An executable of that name on PATH, or a file that does not exist.
inline juce::File findOnPath (const juce::String& name)
{
    for (const auto& folder :
         juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
    {
        const auto candidate =
            juce::File::isAbsolutePath (folder) ? juce::File (folder).getChildFile (name) : juce::File();
        if (candidate.existsAsFile() && access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// The top-left width x height pixels of the whole screen, composited as
// the X server shows it, saved to `file` and returned.
inline juce::Image screenshot (const juce::File& file, int width, int height)
{
    const auto import = findOnPath ("import");
    if (! import.existsAsFile())
        giveUp ("ImageMagick import not found");

    file.deleteFile();
    juce::ChildProcess child;
    const juce::StringArray command { import.getFullPathName(),
                                      "-window",
                                      "root",
                                      "-crop",
                                      juce::String (width) + "x" + juce::String (height) + "+0+0",
                                      "+repage",
                                      file.getFullPathName() };

    if (! child.start (command, juce::ChildProcess::wantStdErr) || ! child.waitForProcessToFinish (20000)
        || child.getExitCode() != 0)
    {
        std::fprintf (stderr, "%s", child.readAllProcessOutput().toRawUTF8());
        giveUp ("ImageMagick import failed");
    }

    return juce::ImageFileFormat::loadFrom (file);
}
} // namespace guitest
