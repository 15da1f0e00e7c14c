#pragma once

#include "Drums/DrumType.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <vector>

/** Renders a deterministic drum groove from a sampled acoustic kit into a multitrack recording with known
    bleed: every microphone carries its own drum and the other drums at the gains, delays and low-pass
    given in kitMicrophones(), and the image of every drum on every microphone is kept, so that a
    separation can be scored against the truth.

    The default kit is the GMRockKit that Debian's hydrogen-data package ships (44.1 kHz mono WAV files);
    the benchmarks also render the acoustic kits of Debian's hydrogen-drumkits package (Hydrogen's
    drumkit.xml format, WAV, FLAC or AIFF samples, mono or stereo). */
namespace DrumKitRender
{
    /** The drums of the groove. */
    enum Source
    {
        kickDrum = 0,
        snareDrum,
        hiHatCymbal,
        rackTom,
        floorTom,
        crashCymbal,
        rideCymbal,
        numSources
    };

    juce::String getSourceName (int source);

    struct Microphone
    {
        juce::String name;        // file name without extension
        DrumType drumType;
        int ownSource;            // the drum this microphone is aimed at; -1 for overheads
        float gainDb[numSources]; // level of each drum in this microphone
        float delayMs[numSources];
        float lowPassHz[numSources]; // one-pole low-pass on the bleed; 0 = none
    };

    /** Kick, snare, hi-hat, rack tom and floor tom close microphones and two overheads. */
    const std::vector<Microphone>& kitMicrophones();

    struct Recording
    {
        double sampleRate = 44100.0;
        std::vector<Microphone> microphones;
        std::vector<std::vector<float>> signals;                // [mic][sample]
        std::vector<std::vector<std::vector<float>>> images;    // [mic][source][sample]
    };

    /** The folder of the kit, or File() when the kit is not installed. */
    juce::File findKitFolder();

    /** Renders seconds of the groove (deterministic for a seed). Returns false when the kit cannot be read. */
    bool render (const juce::File& kitFolder, double seconds, juce::uint32 seed, Recording& result,
                 juce::String& error);

    /** A sampled kit in memory: every drum's velocity layers, softest first, and the open hi-hat's. */
    struct Kit
    {
        juce::String name;
        double sampleRate = 0.0;
        std::vector<std::vector<std::vector<float>>> layers;   // [source][layer][sample]
        std::vector<std::vector<float>> openHat;               // [layer][sample]
    };

    /** Reads the GMRockKit from its folder (its files are named <Drum>-<Layer>.wav). */
    bool loadKit (const juce::File& kitFolder, Kit& kit, juce::String& error);

    /** A kit in Hydrogen's drumkit format: the instruments (found by the start of their names in the kit's
        drumkit.xml) that play each drum of the groove and the open hi-hat. */
    struct KitDescription
    {
        const char* folder;                    // inside kitsFolder()
        const char* instruments[numSources];
        const char* openHat;
    };

    /** The folder that holds the Hydrogen kits. */
    juce::File kitsFolder();

    /** The acoustic kits of hydrogen-drumkits that the quality benchmark renders besides the GMRockKit. */
    const std::vector<KitDescription>& hydrogenKits();

    /** Reads a kit in Hydrogen's format. Stereo samples are mixed to mono; each drum is levelled as the
        GMRockKit's are (its hardest layer peaks at 1, a cymbal's at -3 dB), the layers keeping their
        levels relative to each other. */
    bool loadHydrogenKit (const juce::File& folder, const KitDescription& description, Kit& kit, juce::String& error);

    /** Renders seconds of the groove from a kit. With averageBleedDb the bleed on every close microphone
        is moved so that its bleed gains average that level (the spread between the drums of
        kitMicrophones() kept); without it they are as in kitMicrophones(). */
    bool render (const Kit& kit, double seconds, juce::uint32 seed, std::optional<float> averageBleedDb,
                 Recording& result, juce::String& error);

    /** Writes every microphone as a 24-bit mono WAV file named after it; returns the files in microphone order. */
    juce::Array<juce::File> writeMicrophones (const Recording& recording, const juce::File& folder);

    struct Score
    {
        double sdr = 0.0;   // signal to distortion, dB
        double sir = 0.0;   // signal to interference, dB
    };

    /** Scores an estimate of target against the images of every source on one microphone: the estimate is
        projected by least squares onto the target image (the target part) and onto all images (target plus
        interference); what is left over is artefact. */
    Score score (const float* estimate, const std::vector<std::vector<float>>& imagesOnMic, int target,
                 juce::int64 length);
}
