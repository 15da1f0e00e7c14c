/*
 * Plays through the framework's source player and passes device trouble to the message thread. An
 * error message is kept under the lock. An error or a stop triggers an async update, which calls
 * onDeviceTrouble.
 */
#include "Shell/TamberonAudioPlayer.h"

TamberonAudioPlayer::~TamberonAudioPlayer()
{
    // Cancelling the update stops onDeviceTrouble from running after the player is gone.
    cancelPendingUpdate();
}

void TamberonAudioPlayer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    {
        const juce::ScopedLock sl (lock);
        // A fresh device start clears the error a previous device reported.
        lastError.clear();
    }

    juce::AudioSourcePlayer::audioDeviceAboutToStart (device);
}

void TamberonAudioPlayer::audioDeviceStopped()
{
    juce::AudioSourcePlayer::audioDeviceStopped();
    triggerAsyncUpdate();
}

void TamberonAudioPlayer::audioDeviceError (const juce::String& errorMessage)
{
    {
        const juce::ScopedLock sl (lock);
        lastError = errorMessage;
    }

    triggerAsyncUpdate();
}

juce::String TamberonAudioPlayer::getLastError() const
{
    const juce::ScopedLock sl (lock);
    return lastError;
}

void TamberonAudioPlayer::handleAsyncUpdate()
{
    if (onDeviceTrouble != nullptr)
        onDeviceTrouble();
}
