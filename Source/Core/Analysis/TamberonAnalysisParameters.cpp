/*
 * Holds the state of one analysis and builds it in steps. initVarsForSampleRate looks the rate up
 * in a fixed table of frame sizes and template lengths, then derives the hop, bin and frame counts
 * and whether a tom prefix is used. allocateResources sizes every work and resource array from
 * those counts, after checking getRequiredBytes against a process-wide memory limit.
 * loadResourcesForSampleRate then reads the six data files into the resource arrays, and proceeds
 * only when they already have the sizes allocateResources gives them. Each file is resolved by
 * clarifyName and read by readHex, which deciphers container files and zero-fills whatever is
 * short.
 */
#include "Analysis/TamberonAnalysisParameters.h"

#include "Analysis/TamberonCrypticFish.h"
#include "Util/TamberonPaths.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <iostream>
#include <new>

namespace
{
    struct RateGeometry
    {
        double rate;
        int frameSize, templateLength;
    };

    // Frame size and template length per supported rate; getGeometry matches a rate by exact
    // double equality.
    constexpr RateGeometry rateGeometries[] = {
        { 44100.0, 1024, 8192 },
        { 48000.0, 1024, 8916 },
        { 88200.0, 2048, 16384 },
        { 96000.0, 2048, 17833 },
        { 192000.0, 4096, 35666 },
    };

    // Zero means no limit has been set, so getMemoryLimit falls back to its default; it is atomic
    // so that setting and reading it may happen on different threads.
    std::atomic<juce::uint64> memoryLimit { 0 };

    template <typename T>
    void freeArray (std::vector<T>& v)
    {
        // Swapping with an empty vector gives back the capacity, which clear() would keep.
        std::vector<T>().swap (v);
    }

    // Counts are multiplied in 64 bits, so large element counts do not wrap as a 32-bit product
    // would.
    juce::uint64 toBytes (juce::uint64 elements, size_t size)    { return elements * (juce::uint64) size; }
}

//==============================================================================
bool TamberonAnalysisParameters::getGeometry (double rate, int& frameSizeOut, int& templateLengthOut)
{
    for (auto& g : rateGeometries)
    {
        if (g.rate == rate)
        {
            frameSizeOut = g.frameSize;
            templateLengthOut = g.templateLength;
            return true;
        }
    }

    return false;
}

bool TamberonAnalysisParameters::getResourcePaths (double rate, ResourcePaths& paths)
{
    int n = 0, t = 0;

    if (! getGeometry (rate, n, t))
        return false;

    const juce::String rateText ((int) rate);
    const juce::String sizeText (n);

    // Names are built from the rate and geometry; at 44100 Hz, for instance, the window file name
    // carries the frame size 1024 and the hop 256.
    paths.window = "./Resources/resources02/sinebell_" + sizeText + "_" + juce::String (n / 4) + ".dat";
    paths.melFilterBank = "./Resources/resources03/melFilterBank_" + rateText + "_" + sizeText + ".dat";
    paths.interpolationPositions = "./Resources/resources03/interpVector_" + rateText + "_" + sizeText + ".dat";
    paths.highTomTemplate = "./Resources/resources01/Htom_" + rateText + ".dat";
    paths.lowTomTemplate = "./Resources/resources01/Ltom_" + rateText + ".dat";
    paths.floorTomTemplate = "./Resources/resources01/Floor_" + rateText + ".dat";
    return true;
}

bool TamberonAnalysisParameters::initVarsForSampleRate (double rate, int viewableTracks, int outputTracks,
                                                        int toms, juce::int64 length)
{
    int n = 0, t = 0;

    // Lengths beyond 2^40 samples (weeks of audio) are refused before any count could overflow.
    if (! getGeometry (rate, n, t) || viewableTracks < 0 || outputTracks < 0 || toms < 0
        || length < 0 || length > ((juce::int64) 1 << 40))
        return false;

    // All checks come before the first assignment, so a refused call leaves every member as it
    // was.
    sampleRate = rate;
    frameSize = n;
    hopSize = n / 4;
    templateLength = t;

    numViewableTracks = viewableTracks;
    numOutputTracks = outputTracks;
    numToms = toms;

    // log2 of a power of two; 1024 gives 10.
    fftOrder = (int) std::log2 ((float) frameSize);
    numBins = frameSize / 2 + 1;
    lengthInSamples = length;

    // At 44100 Hz a group needs more than 2,646,000 samples for 150 top frames.
    numTopFrames = (double) lengthInSamples > (double) longGroupMinutes * 60.0 * rate ? 150 : 50;

    if (numToms > 0)
    {
        const float prefixSeconds = tomPrefixMinutes * 60.0f;
        prefixMode = (double) lengthInSamples > (double) prefixSeconds * rate;
        // Example: 44100 Hz, 2 toms and more than 90 s of audio give a prefix of 8192 * 10 * 2 =
        // 163840 samples, which is prefixFrames = 163840 / 256 = 640.
        prefixLength = prefixMode ? (juce::int64) templateLength * templateRepeats * numToms : 0;
    }
    else
    {
        prefixMode = false;
        prefixLength = 0;
    }

    // Same count as TamberonAnalysisFrontEnd::getNumFrames for the prefixed length. Since (length
    // + prefix) / hop is at least prefixFrames, numFrames - prefixFrames is at least 9 with a
    // quarter-frame hop, so numTopFrames stays positive.
    numFrames = (lengthInSamples + prefixLength) / hopSize + (juce::int64) (frameSize / hopSize) * 2 + 1;
    prefixFrames = prefixLength / hopSize;

    // A very short group has fewer frames after the prefix than top frames wanted: it uses those it has.
    numTopFrames = (int) juce::jmin<juce::int64> (numTopFrames, numFrames - prefixFrames);
    return true;
}

//==============================================================================
void TamberonAnalysisParameters::setMemoryLimit (juce::uint64 bytes)
{
    memoryLimit = bytes;
}

juce::uint64 TamberonAnalysisParameters::getMemoryLimit()
{
    if (const auto limit = memoryLimit.load(); limit != 0)
        return limit;

    // Widened to 64 bits before multiplying, so megabytes times 1048576 cannot overflow; 16384 MB
    // gives a 12 GiB default.
    return (juce::uint64) juce::SystemStats::getMemorySizeInMegabytes() * 1024 * 1024 / 4 * 3;
}

juce::uint64 TamberonAnalysisParameters::getRequiredBytes() const
{
    const auto frameCount = (juce::uint64) juce::jmax<juce::int64> (0, numFrames);
    const auto afterPrefix = (juce::uint64) juce::jmax<juce::int64> (0, numFrames - prefixFrames);
    const auto rows = (juce::uint64) numMelBands * (juce::uint64) numViewableTracks;

    // Each float term matches one array of allocateResources (frames, W, H, V, the prefixed
    // signal, energies, window, filter bank, positions, three templates), and the ints are the
    // sort and top indices; the two functions must change together.
    juce::uint64 floats = (juce::uint64) frameSize * frameCount
                        + rows * numComponents
                        + frameCount * numComponents
                        + rows * frameCount
                        + (prefixMode ? (juce::uint64) (prefixLength + lengthInSamples) : 0)
                        + afterPrefix
                        + (juce::uint64) frameSize
                        + (juce::uint64) numBins * numMelBands
                        + (juce::uint64) numBins
                        + 3 * (juce::uint64) templateLength;
    juce::uint64 ints = afterPrefix + (juce::uint64) juce::jmax (0, numTopFrames) * (juce::uint64) numOutputTracks;

    return toBytes (floats, sizeof (float)) + toBytes (ints, sizeof (int));
}

void TamberonAnalysisParameters::releaseResources()
{
    freeArray (frames);
    freeArray (basis);
    freeArray (activations);
    freeArray (melPower);
    freeArray (prefixedSignal);
    freeArray (frameEnergies);
    freeArray (frameSortIndices);
    freeArray (topFrameIndices);
    freeArray (window);
    freeArray (melFilterBank);
    freeArray (interpolationPositions);
    freeArray (highTomTemplate);
    freeArray (lowTomTemplate);
    freeArray (floorTomTemplate);
}

bool TamberonAnalysisParameters::allocateResources()
{
    // Releasing first means the old arrays do not add to the new allocation, and a refused call
    // leaves nothing allocated.
    releaseResources();

    // A zero frameSize means initVarsForSampleRate has not succeeded.
    if (frameSize <= 0 || numFrames <= 0 || getRequiredBytes() > getMemoryLimit())
        return false;

    const auto frameCount = (size_t) numFrames;
    const auto afterPrefix = (size_t) (numFrames - prefixFrames);
    const auto rows = (size_t) numMelBands * (size_t) numViewableTracks;

    try
    {
        frames.resize ((size_t) frameSize * frameCount);
        basis.resize (rows * numComponents);
        activations.resize (frameCount * numComponents);
        melPower.assign (rows * frameCount, 0.0f);

        if (prefixMode)
            prefixedSignal.assign ((size_t) (prefixLength + lengthInSamples), 0.0f);

        frameEnergies.assign (afterPrefix, 0.0f);
        frameSortIndices.assign (afterPrefix, 0);
        topFrameIndices.resize ((size_t) numTopFrames * (size_t) numOutputTracks);

        window.resize ((size_t) frameSize);
        melFilterBank.resize ((size_t) numBins * numMelBands);
        interpolationPositions.resize ((size_t) numBins);
        highTomTemplate.resize ((size_t) templateLength);
        lowTomTemplate.resize ((size_t) templateLength);
        floorTomTemplate.resize ((size_t) templateLength);
    }
    catch (const std::bad_alloc&)
    {
        // A failed allocation part way through frees what was already taken, keeping the
        // all-or-nothing state.
        releaseResources();
        return false;
    }

    return true;
}

//==============================================================================
bool TamberonAnalysisParameters::loadResourcesForSampleRate (double rate, const TamberonJobContext& context)
{
    ResourcePaths paths;

    // The size checks keep readHex's writes inside each array, so allocateResources must have run
    // for this rate first.
    if (! getResourcePaths (rate, paths) || rate != sampleRate
        || window.size() != (size_t) frameSize
        || melFilterBank.size() != (size_t) numBins * numMelBands
        || interpolationPositions.size() != (size_t) numBins
        || highTomTemplate.size() != (size_t) templateLength
        || lowTomTemplate.size() != (size_t) templateLength
        || floorTomTemplate.size() != (size_t) templateLength)
        return false;

    struct Item
    {
        const juce::String& relativePath;
        std::vector<float>& destination;
    };

    const Item items[] = {
        { paths.highTomTemplate, highTomTemplate },
        { paths.lowTomTemplate, lowTomTemplate },
        { paths.floorTomTemplate, floorTomTemplate },
        { paths.window, window },
        { paths.interpolationPositions, interpolationPositions },
        { paths.melFilterBank, melFilterBank },
    };

    // Progress starts at 1/140 and rises by 1/140 per file, reaching 7/140 after the sixth.
    context.setProgress (1.0 / 140.0);
    bool allRead = true;
    int k = 1;

    for (auto& item : items)
    {
        const auto path = clarifyName (item.relativePath);

        // A failed read does not stop the loop; the remaining files are still read and the result
        // is reported at the end.
        if (! readHex (path, item.destination.data(), (int) item.destination.size(), (int) sizeof (float)))
            allRead = false;

        // Cancellation is only seen between files.
        if (context.threadShouldExit())
            return false;

        context.setProgress ((k + 1) / 140.0);
        ++k;
    }

    // Positions are checked last, because linterpolate reads bands[m + 1] at the bands they
    // select.
    return allRead && arePositionsValid (interpolationPositions.data(), numBins);
}

bool TamberonAnalysisParameters::arePositionsValid (const float* positions, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const float p = positions[i];

        // floor (p) + 1 <= 79 admits only p below 79; 78.5 passes and 79.0 fails.
        if (! std::isfinite (p) || p < 0.0f || std::floor (p) + 1.0f > (float) (numMelBands - 1))
            return false;
    }

    return true;
}

//==============================================================================
juce::String TamberonAnalysisParameters::clarifyName (const juce::String& relativePath)
{
    const auto file = GetResourceFile (relativePath);
    const auto folder = file.getParentDirectory().getFullPathName();

    // An existing file keeps its own name, joined to its parent folder.
    if (TamberonPaths::isFile (file))
        return folder + "/" + relativePath.fromLastOccurrenceOf ("/", false, false);

    // A cipher object with no files is built only to compute the name hash under which the file is
    // otherwise stored.
    Tamberon_TamberonEncryptionKeys table;
    juce::OwnedArray<juce::File> none;
    TamberonCrypticFish fish (none, table.keys, table.names);

    return folder + "/" + juce::String::toHexString (fish.getFilenameHash (file));
}

bool TamberonAnalysisParameters::readHex (const juce::String& path, void* destination, int count, int bytesPerValue)
{
    Tamberon_TamberonEncryptionKeys table;

    const auto file = TamberonPaths::fileFromPath (path);
    // Negative counts or sizes count as zero bytes.
    const auto wanted = (size_t) juce::jmax (0, count) * (size_t) juce::jmax (0, bytesPerValue);

    juce::MemoryBlock block;
    // A file larger than TamberonCrypticFish::maxFileSize is handled like a missing one, with an
    // empty block.
    bool ok = TamberonPaths::isFile (file) && TamberonPaths::sizeOf (file) <= TamberonCrypticFish::maxFileSize && TamberonPaths::loadFileAsData (file, block);

    if (ok)
    {
        // The byte count printed is the one wanted, not the file's size.
        std::cout << "Read " << (juce::uint64) wanted << " bytes from " << file.getFileName() << std::endl;
    }
    else
    {
        block.reset();
        std::cout << "Some data from " << file.getFileName() << " didn't fit." << std::endl;
    }

    if (ok)
    {
        juce::OwnedArray<juce::File> files;
        files.add (new juce::File (file));
        TamberonCrypticFish fish (files, table.keys, table.names);

        // Plain files are used as loaded; only container files are deciphered, into block itself.
        if (fish.isFileEncrypted (file))
        {
            fish.setDecrypt (true, &block);
            fish.run();

            if (fish.hasFailed (0))
            {
                block.reset();
                ok = false;
            }
        }
    }

    // Only as many bytes as are both wanted and present are copied; the rest is zeroed and
    // reported as failure even when the file itself was read.
    const auto available = juce::jmin (wanted, block.getSize());
    auto* bytes = static_cast<char*> (destination);

    if (available > 0)
        std::memcpy (bytes, block.getData(), available);

    if (available < wanted)
    {
        std::memset (bytes + available, 0, wanted - available);
        ok = false;
    }

    return ok;
}
