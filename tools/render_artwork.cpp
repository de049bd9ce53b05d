// render-artwork IN.svg OUT.png: renders an SVG drawing into a PNG file of
// the drawing's view size (ARGB, transparent where nothing is drawn), with
// JUCE's own SVG parser and software renderer, as the plug-in draws it.
//
// Exit status 0 on success, 1 when the SVG cannot be read or the PNG cannot
// be written (one "error: ..." line on stderr), 2 for a malformed command
// line. No output file is left behind on failure: the PNG is written under
// a temporary name beside OUT.png and renamed when complete.
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "error: " << message << std::endl;
    return 1;
}

int render (const juce::File& in, const juce::File& out)
{
    juce::MemoryBlock svg;
    std::unique_ptr<juce::Drawable> drawable;

    if (in.existsAsFile() && in.loadFileAsData (svg))
        drawable = juce::Drawable::createFromImageData (svg.getData(), svg.getSize());

    if (drawable == nullptr)
        return fail ("cannot read SVG file: " + in.getFullPathName());

    // The view box, which an SVG's top-level composite keeps as its content
    // area; the drawable's own bounds are only those of what it draws.
    auto* composite = dynamic_cast<juce::DrawableComposite*> (drawable.get());
    const auto area = composite != nullptr ? composite->getContentArea() : drawable->getDrawableBounds();
    const auto width = (int) std::ceil (area.getWidth()), height = (int) std::ceil (area.getHeight());

    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return fail ("unusable view size " + area.toString() + " in " + in.getFullPathName());

    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        drawable->draw (g, 1.0f, juce::AffineTransform::translation (-area.getX(), -area.getY()));
    }

    juce::TemporaryFile temporary (out, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream stream (temporary.getFile());
        juce::PNGImageFormat png;

        auto written = stream.openedOk() && png.writeImageToStream (image, stream);
        stream.flush();

        if (! written || stream.getStatus().failed())
            return fail ("cannot write PNG file: " + out.getFullPathName());
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return fail ("cannot write PNG file: " + out.getFullPathName());

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: render-artwork IN.svg OUT.png" << std::endl;
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    return render (cwd.getChildFile (juce::String::fromUTF8 (argv[1])), cwd.getChildFile (juce::String::fromUTF8 (argv[2])));
}
