// The audio drivers the application's device manager offers on Linux: ALSA and JACK (the JACK library
// is loaded at run time, so the driver is offered even where no JACK server runs).
#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

TEST (AudioDrivers, TheDeviceManagerOffersAlsaAndJack)
{
    juce::AudioDeviceManager manager;
    juce::OwnedArray<juce::AudioIODeviceType> types;
    manager.createAudioDeviceTypes (types);

    juce::StringArray names;
    for (auto* type : types)
        names.add (type->getTypeName());

    EXPECT_TRUE (names.contains ("ALSA")) << names.joinIntoString (", ");
    EXPECT_TRUE (names.contains ("JACK")) << names.joinIntoString (", ");
}
