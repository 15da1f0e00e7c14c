#include "Workspace/TamberonSettingsFile.h"

#include "Storage/SafeFileTransfer.h"
#include "Util/TamberonPaths.h"

#include <iostream>

juce::PropertiesFile::Options TamberonSettingsFile::getOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "tamberon";
    options.filenameSuffix = "config";
    options.folderName = "Tamberon";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    // The framework's own writer never runs (not even as the object goes): every save is
    // SafeFileTransfer::savePropertiesIfNeeded's, through a temporary file that replaces the file whole.
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File TamberonSettingsFile::getFile()
{
    // The framework's default on Linux is ~/<folder>; the settings belong in the XDG config folder.
    return TamberonPaths::getApplicationSupportFolder().getChildFile ("tamberon.config");
}

std::unique_ptr<juce::PropertiesFile> TamberonSettingsFile::open()
{
    const auto file = getFile();
    auto options = getOptions();
    auto settings = std::make_unique<juce::PropertiesFile> (file, options);

    if (settings->isValidFile())
        return settings;

    // Unreadable: keep the user's file for inspection rather than replacing it with defaults.
    settings.reset();
    const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable-"
                                            + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S"))
                           .getNonexistentSibling (false);

    if (file.moveFileTo (aside))
    {
        std::cerr << "The settings file " << file.getFullPathName() << " could not be read; it was kept as "
                  << aside.getFullPathName() << " and the default settings are in force." << std::endl;
        return std::make_unique<juce::PropertiesFile> (file, options);
    }

    // It stays unreadable to the new object, which savePropertiesIfNeeded then never writes.
    std::cerr << "The settings file " << file.getFullPathName()
              << " could not be read; the default settings are in force and nothing will be saved to it." << std::endl;
    return std::make_unique<juce::PropertiesFile> (file, options);
}

//==============================================================================
TamberonSettingsFile::DelayedSave::DelayedSave (juce::PropertiesFile& settingsToSave)
    : settings (settingsToSave)
{
    settings.addChangeListener (this);
}

TamberonSettingsFile::DelayedSave::~DelayedSave()
{
    settings.removeChangeListener (this);
}

void TamberonSettingsFile::DelayedSave::changeListenerCallback (juce::ChangeBroadcaster*)
{
    startTimer (delayMs);
}

void TamberonSettingsFile::DelayedSave::timerCallback()
{
    stopTimer();
    SafeFileTransfer::savePropertiesIfNeeded (settings);
}
