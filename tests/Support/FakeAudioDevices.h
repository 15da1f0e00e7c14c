// A stand-in audio driver for the tests of everything that opens an audio device: a device type
// with named fake devices that open and "play" without any hardware, and a device manager that
// offers only such types, so that no test depends on the machine's sound cards or sound servers.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace FakeAudio
{
    /** One fake device: its name, the names of its output channels, whether the driver also lists it
        among its input devices, and the error its open() reports (empty: it opens). */
    struct DeviceSpec
    {
        juce::String name;
        juce::StringArray outputChannels;
        bool listedAsInput = false;
        juce::String openError;
    };

    /** The two devices every fake driver offers unless told otherwise: an interface with four outputs
        that is also listed as an input device, and output-only headphones with two. */
    inline std::vector<DeviceSpec> standardDevices()
    {
        return { { "Fake Interface", { "Out 1", "Out 2", "Out 3", "Out 4" }, true, {} },
                 { "Fake Headphones", { "Left", "Right" }, false, {} } };
    }

    //==============================================================================
    class Device : public juce::AudioIODevice
    {
    public:
        Device (const juce::String& typeName, const DeviceSpec& specToUse)
            : juce::AudioIODevice (specToUse.name, typeName), spec (specToUse)
        {
        }

        ~Device() override    { close(); }

        juce::StringArray getOutputChannelNames() override        { return spec.outputChannels; }
        juce::StringArray getInputChannelNames() override         { return {}; }
        juce::Array<double> getAvailableSampleRates() override    { return { 44100.0, 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override       { return { 256, 512 }; }
        int getDefaultBufferSize() override                       { return 512; }

        juce::String open (const juce::BigInteger&, const juce::BigInteger& outputChannels,
                           double sampleRate, int bufferSize) override
        {
            close();
            lastError = spec.openError;

            if (lastError.isNotEmpty())
                return lastError;

            activeOutputs.clear();

            for (int i = 0; i < spec.outputChannels.size(); ++i)
                activeOutputs.setBit (i, outputChannels[i]);

            currentRate = sampleRate > 0 ? sampleRate : 44100.0;
            currentBufferSize = bufferSize > 0 ? bufferSize : getDefaultBufferSize();
            opened = true;
            failed = false;
            return {};
        }

        void close() override
        {
            stop();
            opened = false;
        }

        bool isOpen() override      { return opened; }

        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            if (! opened || newCallback == nullptr || callback != nullptr)
                return;

            newCallback->audioDeviceAboutToStart (this);
            callback = newCallback;
        }

        void stop() override
        {
            if (auto* previous = std::exchange (callback, nullptr))
                previous->audioDeviceStopped();
        }

        bool isPlaying() override                                 { return callback != nullptr && ! failed; }

        /** Fails as a driver's audio thread does when the hardware goes wrong: reports the error to
            the started callback and calls it no more, without being stopped. May be called from
            any thread while no block is being played. */
        void fail (const juce::String& error)
        {
            if (callback != nullptr)
                callback->audioDeviceError (error);

            failed = true;
        }

        /** Plays one block of numSamples, as the driver's audio thread would: the started callback
            fills the active outputs, which land in output (resized to them) when one is given. False
            when no callback is started. */
        bool render (int numSamples, juce::AudioBuffer<float>* output = nullptr)
        {
            if (callback == nullptr || failed)
                return false;

            juce::AudioBuffer<float> local;
            auto& buffer = output != nullptr ? *output : local;
            buffer.setSize (juce::jmax (1, activeOutputs.countNumberOfSetBits()), numSamples);
            buffer.clear();
            callback->audioDeviceIOCallbackWithContext (nullptr, 0, buffer.getArrayOfWritePointers(),
                                                        activeOutputs.countNumberOfSetBits(), numSamples, {});
            return true;
        }
        juce::String getLastError() override                      { return lastError; }
        int getCurrentBufferSizeSamples() override                { return currentBufferSize; }
        double getCurrentSampleRate() override                    { return currentRate; }
        int getCurrentBitDepth() override                         { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
        juce::BigInteger getActiveInputChannels() const override  { return {}; }
        int getOutputLatencyInSamples() override                  { return 0; }
        int getInputLatencyInSamples() override                   { return 0; }

    private:
        DeviceSpec spec;
        juce::String lastError;
        juce::BigInteger activeOutputs;
        double currentRate = 44100.0;
        int currentBufferSize = 512;
        bool opened = false;
        std::atomic<bool> failed { false };
        juce::AudioIODeviceCallback* callback = nullptr;
    };

    //==============================================================================
    class DeviceType : public juce::AudioIODeviceType
    {
    public:
        DeviceType (const juce::String& typeName, std::vector<DeviceSpec> devicesToOffer)
            : juce::AudioIODeviceType (typeName), devices (std::move (devicesToOffer))
        {
        }

        void scanForDevices() override                  { ++scans; }

        juce::StringArray getDeviceNames (bool wantInputNames) const override
        {
            juce::StringArray names;

            for (auto& d : devices)
                if (! wantInputNames || d.listedAsInput)
                    names.add (d.name);

            return names;
        }

        int getDefaultDeviceIndex (bool) const override  { return 0; }

        int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
        {
            return device != nullptr ? getDeviceNames (asInput).indexOf (device->getName()) : -1;
        }

        bool hasSeparateInputsAndOutputs() const override { return true; }

        juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                           const juce::String& inputDeviceName) override
        {
            const auto& name = outputDeviceName.isNotEmpty() ? outputDeviceName : inputDeviceName;

            for (auto& d : devices)
                if (d.name == name)
                    return new Device (getTypeName(), d);

            return nullptr;
        }

        /** Takes the device out of the list, as unplugging it does, and tells the listeners (the
            device manager, which closes it when it is the open one). */
        void unplug (const juce::String& name)
        {
            devices.erase (std::remove_if (devices.begin(), devices.end(), [&] (auto& d) { return d.name == name; }), devices.end());
            callDeviceChangeListeners();
        }

        int scans = 0;

    private:
        std::vector<DeviceSpec> devices;
    };

    //==============================================================================
    /** A device manager whose only drivers are fake ones: by default one driver, "Fake Driver", with
        the standard devices; tests may name other drivers and devices before the manager is first used. */
    class DeviceManager : public juce::AudioDeviceManager
    {
    public:
        struct Driver
        {
            juce::String name;
            std::vector<DeviceSpec> devices;
        };

        std::vector<Driver> drivers { { "Fake Driver", standardDevices() } };

        DeviceType* getFakeType (const juce::String& name)
        {
            for (auto* type : getAvailableDeviceTypes())
                if (type->getTypeName() == name)
                    return dynamic_cast<DeviceType*> (type);

            return nullptr;
        }

    protected:
        void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
        {
            for (auto& d : drivers)
                types.add (new DeviceType (d.name, d.devices));
        }
    };
}
