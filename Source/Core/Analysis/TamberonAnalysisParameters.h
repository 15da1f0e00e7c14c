#pragma once

#include "Jobs/TamberonJob.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The frame geometry, derived counts, work arrays and resource data of one analysis.

    initVarsForSampleRate sets the geometry for the group's rate and the counts from the group's
    track counts and length; allocateResources sizes every array from them; loadResourcesForSampleRate
    fills the six resource arrays (analysis window, mel filter bank, mel-to-bin interpolation positions
    and the three tom templates) from the data files of the rate. Matrices are column-major. */
class TamberonAnalysisParameters
{
public:
    //==============================================================================
    // Constants of the analysis.
    static constexpr int numMelBands = 80;
    static constexpr int numComponents = 10;
    /** Groups longer than this many minutes use 150 top frames, others 50. */
    static constexpr int longGroupMinutes = 1;
    /** Groups with toms longer than this many minutes get the tom prefix. */
    static constexpr float tomPrefixMinutes = 1.5f;
    /** Copies of a tom template in the prefix. */
    static constexpr int templateRepeats = 10;

    //==============================================================================
    // Frame geometry of the rate.
    double sampleRate = 0.0;
    int frameSize = 0;          // N
    int hopSize = 0;            // N / 4
    int numBins = 0;            // N / 2 + 1
    int fftOrder = 0;           // log2 (N)
    int templateLength = 0;     // T, about 0.186 s

    // Counts of the group.
    int numViewableTracks = 0;  // non-deleted tracks
    int numOutputTracks = 0;    // non-deleted tracks that are neither overhead nor other
    int numToms = 0;            // non-deleted tom tracks
    juce::int64 lengthInSamples = 0;

    // Derived counts.
    int numTopFrames = 0;
    bool prefixMode = false;
    juce::int64 prefixLength = 0;
    juce::int64 numFrames = 0;
    juce::int64 prefixFrames = 0;

    //==============================================================================
    // Work arrays, sized by allocateResources.
    std::vector<float> frames;              // frameSize x numFrames
    std::vector<float> basis;               // W: (numMelBands x numViewableTracks) x numComponents
    std::vector<float> activations;         // H: numComponents x numFrames
    std::vector<float> melPower;            // V: (numMelBands x numViewableTracks) x numFrames, zeroed
    std::vector<float> prefixedSignal;      // prefixLength + lengthInSamples, zeroed (only with prefixMode)
    std::vector<float> frameEnergies;       // numFrames - prefixFrames, zeroed
    std::vector<int> frameSortIndices;      // numFrames - prefixFrames, zeroed
    std::vector<int> topFrameIndices;       // numTopFrames x numOutputTracks

    // Resource data of the rate.
    std::vector<float> window;                  // frameSize
    std::vector<float> melFilterBank;           // numMelBands x numBins: element m + 80 b is bin b's weight in band m
    std::vector<float> interpolationPositions;  // numBins fractional band indices
    std::vector<float> highTomTemplate, lowTomTemplate, floorTomTemplate;   // templateLength each

    //==============================================================================
    /** Sets the geometry of the rate (44100, 48000, 88200, 96000 or 192000 Hz, compared exactly) and
        the derived counts. False, with nothing set, for any other rate, a negative count or a length
        beyond 2^40 samples.
        A group with fewer frames after the prefix than the top-frame count uses the frames it has. */
    bool initVarsForSampleRate (double rate, int viewableTracks, int outputTracks, int toms, juce::int64 length);

    /** Bytes that allocateResources would take. */
    juce::uint64 getRequiredBytes() const;

    /** Sizes every array from the counts. False (and every array freed) when the counts are not set,
        the arrays would take more than the memory limit, or the memory is not there. */
    bool allocateResources();

    /** Frees every array. */
    void releaseResources();

    /** Loads the six data files of the rate, in the order high tom, low tom, floor tom, window,
        interpolation positions, mel filter bank, moving the progress from 1/140 to 7/140.
        False for a rate other than the one set up, when cancellation was requested after a file, or
        when a file was missing, short or could not be deciphered (its array is then zero-filled),
        or the interpolation positions are out of range. */
    bool loadResourcesForSampleRate (double rate, const TamberonJobContext& context);

    /** The most memory one analysis may take (defaults to three quarters of the machine's memory). */
    static void setMemoryLimit (juce::uint64 bytes);
    static juce::uint64 getMemoryLimit();

    //==============================================================================
    /** Relative paths of one rate's data files. */
    struct ResourcePaths
    {
        juce::String window, melFilterBank, interpolationPositions;
        juce::String highTomTemplate, lowTomTemplate, floorTomTemplate;
    };

    /** False for a rate outside the five. */
    static bool getResourcePaths (double rate, ResourcePaths& paths);

    /** Frame size and template length of a rate; false for a rate outside the five. */
    static bool getGeometry (double rate, int& frameSize, int& templateLength);

    /** The absolute path under which a data file is read: the file itself when it exists, otherwise
        the file named by its name hash in lower-case hexadecimal, in the same folder. */
    static juce::String clarifyName (const juce::String& relativePath);

    /** Fills count * bytesPerValue bytes of destination with the file's data (deciphered when the file
        is a container); whatever the file does not supply is zero. Prints "Read ... bytes from ..." or
        "Some data from ... didn't fit.". False when the file is missing, unreadable, too short, or a
        container that could not be deciphered. */
    static bool readHex (const juce::String& path, void* destination, int count, int bytesPerValue);

    /** True when every position p is finite with 0 <= p and floor (p) + 1 <= numMelBands - 1. */
    static bool arePositionsValid (const float* positions, int count);
};
