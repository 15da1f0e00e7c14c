#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** The one place that decides which audio formats the application reads and writes.
    Every reader of source audio files (header read, import, export) makes its format manager here. */
namespace TamberonAudioFormats
{
    /** Registers WAV (the default format), AIFF, FLAC, Ogg Vorbis and CAF, in that order.
        Readers are looked for in this order, so CAF is tried last. */
    void registerFormats (juce::AudioFormatManager& manager);

    /** True when file names a regular file. FIFOs, devices and sockets named like audio files are
        refused before anything opens them, since opening one can block or never end. */
    bool isRegularFile (const juce::File& file);
}
