#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <memory>

/** Opens the application's settings file: $XDG_CONFIG_HOME/Tamberon/tamberon.config, XML, saved
    3000 ms after a change (by DelayedSave, through SafeFileTransfer::savePropertiesIfNeeded, which
    replaces the file through a temporary one and notices a write that does not reach the file whole;
    the framework's own saving is off, also when the object goes).

    A settings file that exists but cannot be read is not overwritten: it is renamed aside (with the
    suffix ".unreadable-" and the time) and a note goes to standard error; a fresh file takes its place.
    When it cannot be moved aside, the unreadable file is opened as it is and never written. */
struct TamberonSettingsFile
{
    /** The options of the settings file. */
    static juce::PropertiesFile::Options getOptions();
    /** Where the settings file lies. */
    static juce::File getFile();
    static std::unique_ptr<juce::PropertiesFile> open();

    /** Saves a settings file three seconds after its last change. */
    class DelayedSave : private juce::ChangeListener,
                        private juce::Timer
    {
    public:
        explicit DelayedSave (juce::PropertiesFile& settings);
        ~DelayedSave() override;

        static constexpr int delayMs = 3000;

    private:
        void changeListenerCallback (juce::ChangeBroadcaster*) override;
        void timerCallback() override;

        juce::PropertiesFile& settings;
    };
};
