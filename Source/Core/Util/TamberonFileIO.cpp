/*
 * Copies the export folder and the temporary-file location between a settings file and the shared
 * runtime properties. A missing key means the default: asking for an export folder each time, and
 * the default temporary location. Loading turns a default off only for a key that is present, and
 * saving removes the key while the default is in use.
 */
#include "Util/TamberonFileIO.h"

#include "Util/TamberonPaths.h"
#include "Util/TamberonRuntimeProperties.h"

bool TamberonFileIO::loadFileIOSettings (juce::PropertiesFile& settings)
{
    // An invalid settings file leaves the runtime properties as they are and returns false.
    if (! settings.isValidFile())
        return false;

    auto& properties = TamberonRuntimeProperties::getInstance();

    if (settings.containsKey ("tempFileLocation"))
    {
        const auto location = settings.getValue ("tempFileLocation");

        // A location that is not an existing absolute folder is ignored: the default location stays.
        if (juce::File::isAbsolutePath (location) && TamberonPaths::isFolder (juce::File (location)))
        {
            properties.tempFileLocation = location;
            properties.useDefaultTempFileLocation = false;
        }
    }

    if (settings.containsKey ("exportPath"))
    {
        // The stored export path is taken without any check and stops the program from asking for
        // a folder.
        properties.exportPath = settings.getValue ("exportPath");
        properties.askForExportFolder = false;
    }

    return true;
}

bool TamberonFileIO::saveFileIOSettings (juce::PropertiesFile& settings)
{
    if (! settings.isValidFile())
        return false;

    auto& properties = TamberonRuntimeProperties::getInstance();

    if (properties.askForExportFolder)
        settings.removeValue ("exportPath");
    else
        settings.setValue ("exportPath", properties.exportPath);

    if (properties.useDefaultTempFileLocation)
        settings.removeValue ("tempFileLocation");
    else
        settings.setValue ("tempFileLocation", properties.tempFileLocation);

    return true;
}
