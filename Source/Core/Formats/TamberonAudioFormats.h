#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** The one place that decides which audio formats the application reads and writes.
    Every reader of source audio files (header read, import, export) makes its format manager here. */
namespace TamberonAudioFormats
{
    /** Registers WAV (the default format), AIFF, FLAC, Ogg Vorbis and CAF, in that order.
        Readers are looked for in this order, so CAF is tried last. */
    void registerFormats (juce::AudioFormatManager& manager);

    /** The sample rates the program takes (44.1, 48, 88.2, 96 and 192 kHz): of source audio files, and
        of the records of a group file. */
    bool isAcceptedSampleRate (double rate);

    /** The rates of isAcceptedSampleRate, as a text for messages ("44.1, 48, 88.2, 96 or 192 kHz"). */
    juce::String acceptedSampleRatesText();

    /** A rate for messages: "44.1 kHz", "22.05 kHz", "48 kHz"; a rate that is no number is named as such. */
    juce::String sampleRateText (double rate);

    /** The text of a differentSampleRate warning: the file, its rate and the group's rate. */
    juce::String differentRateText (const juce::String& path, double rate, double groupRate);
    /** The text of an unsupportedSampleRate warning: the file, its rate and the rates taken. */
    juce::String unsupportedRateText (const juce::String& path, double rate);

    /** Frames that a stream of streamBytes bytes can hold at the most: the reader's length, bounded by
        what the bytes can hold. WAV and AIFF data are stored uncompressed, so their frames are bounded
        by the bytes per frame; any other format by the densest coding of its codecs
        (maxFramesPerCompressedByte). A truncated file (a recording interrupted by a crash) is thus taken
        at what it holds, never at the length its header claims. */
    juce::int64 boundedLength (const juce::AudioFormatReader& reader, juce::int64 streamBytes);

    /** True when the reader's file holds floating-point samples of 32 bits or more (a float WAV, an
        AIFF-C "fl32", a float CAF): the kind an export writes where its format holds it. */
    bool storesFloatSamples (const juce::AudioFormatReader& reader);

    /** True when the reader's format stores frames uncompressed (WAV, AIFF), so that boundedLength is
        exactly what the file holds; a compressed stream's length is known only once its data runs out. */
    bool hasExactLength (const juce::AudioFormatReader& reader);

    /** Frames per byte beyond which no codec of ours packs audio: a FLAC frame of 65535 samples takes
        at least 12 bytes, an Ogg page of silent Vorbis packets about one byte per 4096 samples. */
    constexpr juce::int64 maxFramesPerCompressedByte = 8192;

    /** True when file names a regular file. FIFOs, devices and sockets named like audio files are
        refused before anything opens them, since opening one can block or never end. */
    bool isRegularFile (const juce::File& file);
}
