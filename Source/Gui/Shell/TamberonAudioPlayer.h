#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

/** The player between the audio device and the transport that also tells the message thread when
    its device stops or reports an error: a driver that fails, a device that is removed or a device
    change that leaves none open ends the device's calls without anyone on the message thread
    noticing otherwise.

    The device calls come on the thread that stops the device or on the driver's audio thread;
    onDeviceTrouble is called later on the message thread, once for any number of calls that came
    meanwhile. Whether playback really has lost its device is for the listener to check then: a
    device change stops the device and starts it again. */
class TamberonAudioPlayer : public juce::AudioSourcePlayer,
                            private juce::AsyncUpdater
{
public:
    TamberonAudioPlayer() = default;
    ~TamberonAudioPlayer() override;

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String& errorMessage) override;

    /** Called on the message thread after the device stopped or reported an error. */
    std::function<void()> onDeviceTrouble;

    /** The error the device reported since it last started, or empty. */
    juce::String getLastError() const;

private:
    void handleAsyncUpdate() override;

    juce::CriticalSection lock;
    juce::String lastError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonAudioPlayer)
};
