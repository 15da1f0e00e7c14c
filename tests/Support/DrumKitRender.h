#pragma once

#include "Util/TamberonUtilities.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

/** Renders a deterministic drum groove from a sampled acoustic kit into a multitrack recording with known
    bleed: every microphone carries its own drum and the other drums at the gains, delays and low-pass
    given in kitMicrophones(), and the image of every drum on every microphone is kept, so that a
    separation can be scored against the truth.

    The kit is the GMRockKit that Debian's hydrogen-data package ships (44.1 kHz mono WAV files). */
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
