// Test images at the resource paths the widgets load: the resource folder points at a fresh folder for
// the fixture's lifetime, and the test writes exactly the images it wants there (a path left out is a
// missing file).
#pragma once

#include "GroupTestSupport.h"
#include "Util/TamberonPaths.h"

#include <juce_graphics/juce_graphics.h>

class ResourceFixture
{
public:
    ResourceFixture() : folder (GroupTestSupport::makeTempFolder ("resources"))
    {
        TamberonPaths::setBundleContentsFolderOverride (folder);
    }

    ~ResourceFixture()
    {
        TamberonPaths::setBundleContentsFolderOverride (juce::File());
    }

    /** Writes a PNG at a path such as "./Resources/slider/slider knob.png". */
    bool write (const juce::String& relativePath, const juce::Image& image) const
    {
        auto file = folder.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    }

    /** An image filled with one colour. */
    static juce::Image solid (int width, int height, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        image.clear (image.getBounds(), colour);
        return image;
    }

    const juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ResourceFixture)
};
