// The analysis's sample-rate parameters and derived counts, its work arrays, and the data files of
// every rate as the build generates them (plain and enciphered).
#include <gtest/gtest.h>

#include "TempFolder.h"

#include "Analysis/TamberonAnalysisParameters.h"
#include "Analysis/TamberonCrypticFish.h"
#include "Analysis/TamberonAnalysisFrontEnd.h"
#include "Util/TamberonPaths.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
    // The five sample rates the analysis supports; each one has its own data files.
    constexpr double allRates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };

    using TestSupport::TempFolder;

    /** Points the resource paths at another bundle folder while it lives. */
    struct BundleOverride
    {
        // Sets the override for as long as this object lives; the destructor passes an empty File
        // to clear it, so nesting one override inside another also clears the outer one.
        explicit BundleOverride (const juce::File& folder)    { TamberonPaths::setBundleContentsFolderOverride (folder); }
        ~BundleOverride()                                      { TamberonPaths::setBundleContentsFolderOverride (juce::File()); }
    };

    /** The bundle the build writes the data files into: the folder above the test program's folder. */
    juce::File builtBundle()
    {
        // Two levels above the executable file: the executable's own folder, then that folder's
        // parent.
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getParentDirectory();
    }

    /** A bundle folder holding a copy of the built data files. */
    juce::File copyOfBuiltResources (const juce::File& folder)
    {
        // Only the Resources subfolder is copied, so tests can delete, truncate or rename files
        // without touching the built set.
        builtBundle().getChildFile ("Resources").copyDirectoryTo (folder.getChildFile ("Resources"));
        return folder;
    }

    // Polynomial hash with multiplier 101 over the unsigned bytes, wrapping modulo 2^64 and
    // printed as hex; for example "ab" gives 97·101 + 98 = 9895 = 0x26a7.
    juce::String hashedName (const char* name)
    {
        std::uint64_t h = 0;
        for (const char* c = name; *c != 0; ++c)
            h = 101u * h + (std::uint64_t) (unsigned char) *c;
        return juce::String::toHexString ((juce::int64) h);
    }

    bool allZero (const std::vector<float>& values)
    {
        for (auto v : values)
            if (v != 0.0f)
                return false;
        return true;
    }

    /** Parameters set up and allocated for a short group at a rate. */
    TamberonAnalysisParameters prepared (double rate)
    {
        // The arguments are rate, 2 viewable tracks, 1 output track, no toms and 100000 samples;
        // EXPECT is used instead of ASSERT because the helper returns a value.
        TamberonAnalysisParameters p;
        EXPECT_TRUE (p.initVarsForSampleRate (rate, 2, 1, 0, 100000));
        EXPECT_TRUE (p.allocateResources());
        return p;
    }

    bool load (TamberonAnalysisParameters& p, double rate)
    {
        // Loads without progress reporting or cancellation.
        return p.loadResourcesForSampleRate (rate, TamberonJobContext::none());
    }
}

//==============================================================================
struct InitCase
{
    const char* name;
    double rate;
    int toms;
    juce::int64 length;
    int frameSize, hopSize, templateLength, numTopFrames;
    bool prefixMode;
    juce::int64 prefixLength, prefixFrames, numFrames;
};

class InitVars : public ::testing::TestWithParam<InitCase> {};

TEST_P (InitVars, GeometryAndDerivedCounts)
{
    const auto& c = GetParam();
    TamberonAnalysisParameters p;

    // The group has 5 viewable and 3 output tracks; the case supplies the rate, the tom count and
    // the length.
    ASSERT_TRUE (p.initVarsForSampleRate (c.rate, 5, 3, c.toms, c.length));
    EXPECT_EQ (p.frameSize, c.frameSize);
    EXPECT_EQ (p.hopSize, c.hopSize);
    EXPECT_EQ (p.numBins, c.frameSize / 2 + 1);
    EXPECT_EQ (1 << p.fftOrder, c.frameSize);
    EXPECT_EQ (p.templateLength, c.templateLength);
    EXPECT_EQ (p.numViewableTracks, 5);
    EXPECT_EQ (p.numOutputTracks, 3);
    EXPECT_EQ (p.numToms, c.toms);
    EXPECT_EQ (p.lengthInSamples, c.length);
    EXPECT_EQ (p.numTopFrames, c.numTopFrames);
    EXPECT_EQ (p.prefixMode, c.prefixMode);
    EXPECT_EQ (p.prefixLength, c.prefixLength);
    EXPECT_EQ (p.prefixFrames, c.prefixFrames);
    EXPECT_EQ (p.numFrames, c.numFrames);
}

// Every case fits numFrames = (length + prefixLength) / hop + 9, with prefixLength =
// toms·10·templateLength and prefixFrames = prefixLength / hop; for example at 96 kHz, 3·10·17833
// = 534990, 534990 / 512 = 1044, and 9534990 / 512 + 9 = 18632.
INSTANTIATE_TEST_SUITE_P (
    Cases, InitVars,
    ::testing::Values (
        // 60 s at 44.1 kHz: 50 top frames; one sample more: 150. 2,646,000 / 256 = 10335 whole hops.
        InitCase { "sixtySeconds", 44100, 0, 2646000, 1024, 256, 8192, 50, false, 0, 0, 10344 },
        InitCase { "justOverSixtySeconds", 44100, 0, 2646001, 1024, 256, 8192, 150, false, 0, 0, 10344 },
        // 90 s with toms: no prefix; one sample more with two toms: 2 x 10 x 8192 samples.
        InitCase { "ninetySecondsWithToms", 44100, 2, 3969000, 1024, 256, 8192, 150, false, 0, 0, 15512 },
        InitCase { "justOverNinetySecondsTwoToms", 44100, 2, 3969001, 1024, 256, 8192, 150, true, 163840, 640, 16152 },
        InitCase { "longWithoutToms", 44100, 0, 3969001, 1024, 256, 8192, 150, false, 0, 0, 15512 },
        // 48 kHz, one tom, 100 s: 10 x 8916 samples, 348 whole hops of them.
        InitCase { "fortyEightKiloHertzOneTom", 48000, 1, 4800000, 1024, 256, 8916, 150, true, 89160, 348, 19107 },
        InitCase { "oneMillionSamples", 44100, 0, 1000000, 1024, 256, 8192, 50, false, 0, 0, 3915 },
        InitCase { "eightyEightKiloHertz", 88200, 0, 1000000, 2048, 512, 16384, 50, false, 0, 0, 1962 },
        InitCase { "ninetySixKiloHertzThreeToms", 96000, 3, 9000000, 2048, 512, 17833, 150, true, 534990, 1044, 18632 },
        // A very short group has fewer frames than top frames wanted: it uses those it has.
        InitCase { "veryShortAt192", 192000, 0, 1000, 4096, 1024, 35666, 9, false, 0, 0, 9 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (AnalysisParameters, RatesOutsideTheFiveAreRefusedAndSetNothing)
{
    // Rates near a supported one (44100.5) or not in the table (176400) are refused, and the
    // refusal leaves frameSize and numFrames at zero, so allocation then fails.
    for (double rate : { 22050.0, 44100.5, 0.0, -48000.0, 176400.0 })
    {
        TamberonAnalysisParameters p;
        EXPECT_FALSE (p.initVarsForSampleRate (rate, 2, 1, 0, 100000)) << rate;
        EXPECT_EQ (p.frameSize, 0);
        EXPECT_EQ (p.numFrames, 0);
        EXPECT_FALSE (p.allocateResources());
    }

    TamberonAnalysisParameters p;
    // A negative length or track count is refused, as is a length of int64's maximum with a tom,
    // where adding the prefix length would go past the int64 range.
    EXPECT_FALSE (p.initVarsForSampleRate (44100, 2, 1, 0, -1));
    EXPECT_FALSE (p.initVarsForSampleRate (44100, -1, 1, 0, 1000));
    EXPECT_FALSE (p.initVarsForSampleRate (44100, 2, 1, 1, std::numeric_limits<juce::int64>::max()));
    EXPECT_EQ (p.frameSize, 0);
}

TEST (AnalysisParameters, AllocateSizesEveryArray)
{
    TamberonAnalysisParameters p;
    // One tom and just over 90 s at 44.1 kHz switch on prefix mode, with a prefix of 10·8192 =
    // 81920 samples.
    ASSERT_TRUE (p.initVarsForSampleRate (44100, 4, 3, 1, 3969001));
    ASSERT_TRUE (p.prefixMode);
    ASSERT_TRUE (p.allocateResources());

    const auto frames = (size_t) p.numFrames;
    EXPECT_EQ (p.frames.size(), 1024 * frames);
    EXPECT_EQ (p.basis.size(), 80u * 4 * 10);
    EXPECT_EQ (p.activations.size(), 10 * frames);
    EXPECT_EQ (p.melPower.size(), 80u * 4 * frames);
    // melPower and prefixedSignal must start zeroed, not merely be sized.
    EXPECT_TRUE (allZero (p.melPower));
    EXPECT_EQ (p.prefixedSignal.size(), (size_t) (81920 + 3969001));
    EXPECT_TRUE (allZero (p.prefixedSignal));
    // The energy and sort arrays leave out the 81920 / 256 = 320 prefix frames.
    EXPECT_EQ (p.frameEnergies.size(), frames - 320);
    EXPECT_EQ (p.frameSortIndices.size(), frames - 320);
    // 150 top frames are kept for each of the 3 output tracks.
    EXPECT_EQ (p.topFrameIndices.size(), 150u * 3);
    EXPECT_EQ (p.window.size(), 1024u);
    EXPECT_EQ (p.melFilterBank.size(), 513u * 80);
    EXPECT_EQ (p.interpolationPositions.size(), 513u);
    EXPECT_EQ (p.highTomTemplate.size(), 8192u);
    EXPECT_EQ (p.floorTomTemplate.size(), 8192u);

    // Without toms there is no prefixed signal.
    ASSERT_TRUE (p.initVarsForSampleRate (44100, 4, 3, 0, 3969001));
    ASSERT_TRUE (p.allocateResources());
    // Reusing the same object with no toms must drop the prefixed signal.
    EXPECT_TRUE (p.prefixedSignal.empty());
}

TEST (AnalysisParameters, AGroupTooLargeForTheMemoryLimitIsRefused)
{
    TamberonAnalysisParameters p;
    // 2^40 samples on 16 tracks at 192 kHz passes initVars but must fail allocation, leaving the
    // large arrays empty.
    ASSERT_TRUE (p.initVarsForSampleRate (192000, 16, 12, 3, (juce::int64) 1 << 40));

    EXPECT_GT (p.getRequiredBytes(), TamberonAnalysisParameters::getMemoryLimit());
    EXPECT_FALSE (p.allocateResources());
    EXPECT_TRUE (p.frames.empty());
    EXPECT_TRUE (p.melPower.empty());
}

//==============================================================================
namespace
{
    /** What the analysis expects of loaded data files: a window whose squares add up to 2 over the four
        overlapping positions, non-negative bands that each sum to 1 and stay below highestHz, rising
        interpolation positions in range, and three different, sounding tom templates faded to zero. */
    void expectUsableData (const TamberonAnalysisParameters& p, double rate, double highestHz)
    {
        // Window: the squares at the four overlapping positions add up to 2.
        const int n = p.frameSize, hop = p.hopSize;
        // Assumes a hop of frameSize/4, so i + 3·hop stays inside the window for every i < hop.
        for (int i = 0; i < hop; ++i)
        {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += (double) p.window[(size_t) (i + k * hop)] * p.window[(size_t) (i + k * hop)];
            ASSERT_NEAR (sum, 2.0, 1e-5) << "position " << i;
        }

        // Mel filter bank: non-negative bands, each summing to 1, none above the highest band's top.
        for (int m = 0; m < 80; ++m)
        {
            double sum = 0.0;
            for (int b = 0; b < p.numBins; ++b)
            {
                const float w = p.melFilterBank[(size_t) (m + 80 * b)];
                ASSERT_GE (w, 0.0f);
                // Bin b's frequency is b·rate / n; bins above highestHz must carry zero weight in
                // every band.
                if (b * rate / n > highestHz)
                {
                    ASSERT_EQ (w, 0.0f) << "band " << m << " bin " << b;
                }
                sum += w;
            }
            EXPECT_NEAR (sum, 1.0, 1e-5) << "band " << m;
        }

        // Interpolation positions: within range, rising with the bin, reaching the last band.
        for (int b = 0; b < p.numBins; ++b)
        {
            const float pos = p.interpolationPositions[(size_t) b];
            ASSERT_GE (pos, 0.0f);
            // floor(pos) + 1 is the upper neighbour that interpolation reads, so it must be at
            // most band 79.
            ASSERT_LE (std::floor (pos) + 1.0f, 79.0f);
            if (b > 0)
            {
                ASSERT_GE (pos, p.interpolationPositions[(size_t) b - 1]);
            }
        }
        EXPECT_EQ (p.interpolationPositions.front(), 0.0f);
        EXPECT_GT (p.interpolationPositions.back(), 78.0f);

        // Tom templates: about 0.186 s, peaks below 1, sounding, and each different.
        EXPECT_NEAR (p.templateLength / rate, 0.186, 0.001);
        for (auto* tom : { &p.highTomTemplate, &p.lowTomTemplate, &p.floorTomTemplate })
        {
            float peak = 0.0f;
            double energy = 0.0;
            for (auto v : *tom)
            {
                peak = std::max (peak, std::abs (v));
                energy += (double) v * v;
            }
            EXPECT_LT (peak, 1.0f);
            EXPECT_GT (peak, 0.5f);
            // The mean square must be above 1e-3, so a template cannot pass on a single spike.
            EXPECT_GT (energy / (double) tom->size(), 1e-3);
            EXPECT_LT (std::abs (tom->back()), 1e-3f) << "faded out, so that copies join smoothly";
        }
        EXPECT_NE (p.highTomTemplate, p.lowTomTemplate);
        EXPECT_NE (p.lowTomTemplate, p.floorTomTemplate);
    }
}

class EveryRate : public ::testing::TestWithParam<double> {};

// Loads the built files for the rate with a progress callback and checks the data with a top of
// 16000 Hz for the bands.
TEST_P (EveryRate, TheBuiltDataFilesLoadWithTheirProperties)
{
    const double rate = GetParam();
    auto p = prepared (rate);

    std::vector<double> progress;
    TamberonJobContext context;
    context.progress = [&progress] (double v) { progress.push_back (v); };
    ASSERT_TRUE (p.loadResourcesForSampleRate (rate, context));

    // Seven reports are expected, rising evenly as 1/140, 2/140 up to 7/140.
    ASSERT_EQ (progress.size(), 7u);
    for (size_t i = 0; i < progress.size(); ++i)
        EXPECT_DOUBLE_EQ (progress[i], (double) (i + 1) / 140.0);

    expectUsableData (p, rate, 16000.0);
}

TEST_P (EveryRate, TheRatesWindowMakesFramingAndOverlapAddReturnTheInput)
{
    const double rate = GetParam();
    auto p = prepared (rate);
    ASSERT_TRUE (load (p, rate));

    // 3·frameSize + 17 gives a count that is not a multiple of the hop, so the partial last frames
    // are exercised.
    const juce::int64 count = 3 * p.frameSize + 17;
    std::vector<float> x ((size_t) count);
    juce::Random random (41);
    for (auto& v : x)
        v = random.nextFloat() - 0.5f;

    TamberonAnalysisFrontEnd frontEnd (p.frameSize, p.hopSize);
    const auto numFrames = TamberonAnalysisFrontEnd::getNumFrames (count, p.frameSize, p.hopSize);
    std::vector<float> frames ((size_t) (numFrames * p.frameSize));
    std::vector<std::complex<float>> spectrum ((size_t) numFrames * (size_t) p.numBins);
    std::vector<float> y ((size_t) count);

    TamberonAnalysisFrontEnd::signal2frames (x.data(), frames.data(), count, p.frameSize, p.hopSize, p.window.data());
    frontEnd.frames2spec (frames.data(), spectrum.data(), numFrames, p.frameSize);
    frontEnd.spec2frames (spectrum.data(), frames.data(), numFrames, p.frameSize);
    TamberonAnalysisFrontEnd::frames2signal (frames.data(), y.data(), numFrames, p.frameSize, p.hopSize, count, p.window.data());

    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], x[i], 1e-6f) << "sample " << i;
}

TEST_P (EveryRate, TheEncipheredSetLoadsToTheSameArraysAsThePlainSet)
{
    const double rate = GetParam();
    auto plain = prepared (rate);
    ASSERT_TRUE (load (plain, rate));

    // The enciphered set from the build lives apart from the plain Resources, and its key file
    // must exist.
    const auto enciphered = builtBundle().getChildFile ("testdata/enciphered");
    ASSERT_TRUE (enciphered.getChildFile (Tamberon_TamberonEncryptionKeys::keyFilePath).existsAsFile());
    BundleOverride override (enciphered);

    // The set really is enciphered, and its resources03 files are only there under hashed names.
    TamberonAnalysisParameters::ResourcePaths paths;
    ASSERT_TRUE (TamberonAnalysisParameters::getResourcePaths (rate, paths));
    // With the override in place, the mel filter bank is absent under its plain name, and the
    // window file's size is not frameSize floats of 4 bytes, which shows the contents are not
    // stored plain.
    EXPECT_FALSE (GetResourceFile (paths.melFilterBank).exists());
    EXPECT_NE (GetResourceFile (paths.window).getSize(), (juce::int64) (plain.frameSize * 4));

    auto fromContainers = prepared (rate);
    ASSERT_TRUE (load (fromContainers, rate));
    // Every array decoded from the containers must equal the plain load element for element.
    EXPECT_EQ (fromContainers.window, plain.window);
    EXPECT_EQ (fromContainers.melFilterBank, plain.melFilterBank);
    EXPECT_EQ (fromContainers.interpolationPositions, plain.interpolationPositions);
    EXPECT_EQ (fromContainers.highTomTemplate, plain.highTomTemplate);
    EXPECT_EQ (fromContainers.lowTomTemplate, plain.lowTomTemplate);
    EXPECT_EQ (fromContainers.floorTomTemplate, plain.floorTomTemplate);
}

// Names each instance after the integer rate, for example 44100.
INSTANTIATE_TEST_SUITE_P (AllRates, EveryRate, ::testing::ValuesIn (allRates),
                          [] (const auto& info) { return std::to_string ((int) info.param); });

//==============================================================================
TEST (AnalysisResources, AMissingFileReadsAsZerosAndFailsTheLoad)
{
    // Deletes one file from a copy; the load must fail, the array that file fills must be zeroed,
    // and the other files must still be read.
    TempFolder temp;
    BundleOverride override (copyOfBuiltResources (temp.folder));
    ASSERT_TRUE (temp.folder.getChildFile ("Resources/resources03/melFilterBank_44100_1024.dat").deleteFile());

    auto p = prepared (44100);
    // Prefilling with 1 shows that the failed read overwrote the array with zeros instead of
    // leaving it alone.
    std::fill (p.melFilterBank.begin(), p.melFilterBank.end(), 1.0f);

    // The loader reports to stdout, and the report names the missing file by its hashed name.
    testing::internal::CaptureStdout();
    EXPECT_FALSE (load (p, 44100));
    const auto out = testing::internal::GetCapturedStdout();

    EXPECT_TRUE (allZero (p.melFilterBank));
    EXPECT_FALSE (allZero (p.window)) << "the other files are still read";
    EXPECT_NE (out.find ("Some data from " + hashedName ("melFilterBank_44100_1024.dat").toStdString() + " didn't fit."),
               std::string::npos) << out;
    // The 1024-float window is 4096 bytes.
    EXPECT_NE (out.find ("Read 4096 bytes from sinebell_1024_256.dat"), std::string::npos) << out;
}

TEST (AnalysisResources, AShortFileKeepsItsDataWithAZeroTailAndFailsTheLoad)
{
    TempFolder temp;
    BundleOverride override (copyOfBuiltResources (temp.folder));
    const auto file = temp.folder.getChildFile ("Resources/resources01/Ltom_48000.dat");
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    // Truncates the low tom to 400 bytes, which is 100 floats of 8916.
    ASSERT_TRUE (file.replaceWithData (data.getData(), 400));   // 100 of 8916 samples

    auto p = prepared (48000);
    EXPECT_FALSE (load (p, 48000));
    // The first 100 samples keep the file's bytes and the rest must be zero.
    EXPECT_EQ (std::memcmp (p.lowTomTemplate.data(), data.getData(), 400), 0);
    EXPECT_TRUE (allZero (std::vector<float> (p.lowTomTemplate.begin() + 100, p.lowTomTemplate.end())));
}

TEST (AnalysisResources, AFileIsFoundUnderItsHashedName)
{
    TempFolder temp;
    BundleOverride override (copyOfBuiltResources (temp.folder));
    const auto folder = temp.folder.getChildFile ("Resources/resources03");
    const auto plainName = folder.getChildFile ("melFilterBank_48000_1024.dat");
    const auto hashed = folder.getChildFile (hashedName ("melFilterBank_48000_1024.dat"));

    // clarifyName resolves the relative path against the bundle, giving the plain file while it
    // exists and the hashed file once it has been renamed.
    const auto relative = "./Resources/resources03/melFilterBank_48000_1024.dat";
    EXPECT_EQ (TamberonAnalysisParameters::clarifyName (relative), plainName.getFullPathName());

    ASSERT_TRUE (plainName.moveFileTo (hashed));
    EXPECT_EQ (TamberonAnalysisParameters::clarifyName (relative), hashed.getFullPathName());

    auto reference = prepared (48000);
    {
        // The reference is loaded from the built bundle in its own scope; this override's
        // destructor also clears the outer one, hence the direct reset below.
        BundleOverride builtOne (builtBundle());
        ASSERT_TRUE (load (reference, 48000));
    }
    TamberonPaths::setBundleContentsFolderOverride (temp.folder);

    auto p = prepared (48000);
    ASSERT_TRUE (load (p, 48000));
    EXPECT_EQ (p.melFilterBank, reference.melFilterBank);
}

TEST (AnalysisResources, AContainerWithoutItsKeyFailsTheLoad)
{
    TempFolder temp;
    // Copies the enciphered set and deletes its key, so the containers cannot be opened; the load
    // must fail and leave the arrays zero.
    builtBundle().getChildFile ("testdata/enciphered/Resources").copyDirectoryTo (temp.folder.getChildFile ("Resources"));
    ASSERT_TRUE (temp.folder.getChildFile (Tamberon_TamberonEncryptionKeys::keyFilePath).deleteFile());
    BundleOverride override (temp.folder);

    auto p = prepared (88200);
    EXPECT_FALSE (load (p, 88200));
    EXPECT_TRUE (allZero (p.window));
    EXPECT_TRUE (allZero (p.melFilterBank));
}

TEST (AnalysisResources, OutOfRangeInterpolationPositionsFailTheLoad)
{
    TempFolder temp;
    BundleOverride override (copyOfBuiltResources (temp.folder));
    std::vector<float> positions (513, 10.0f);
    positions[200] = 79.0f;   // floor (p) + 1 would be band 80
    temp.folder.getChildFile ("Resources/resources03/interpVector_44100_1024.dat")
        .replaceWithData (positions.data(), positions.size() * sizeof (float));

    auto p = prepared (44100);
    EXPECT_FALSE (load (p, 44100));

    // arePositionsValid checks only the first count entries: the first 200 exclude index 200,
    // while all 513 include the 79.
    EXPECT_TRUE (TamberonAnalysisParameters::arePositionsValid (positions.data(), 200));
    EXPECT_FALSE (TamberonAnalysisParameters::arePositionsValid (positions.data(), 513));
    const float bad[] = { -0.5f, std::nanf ("") };
    // A negative position and a NaN are each refused on their own.
    EXPECT_FALSE (TamberonAnalysisParameters::arePositionsValid (bad, 1));
    EXPECT_FALSE (TamberonAnalysisParameters::arePositionsValid (bad + 1, 1));
}

TEST (AnalysisResources, CancellationAfterAFileStopsTheLoad)
{
    auto p = prepared (96000);
    int files = 0;
    TamberonJobContext context;
    // shouldExit returns true on its second call, so the load stops there; the test expects the
    // high tom template to have been read by then, but not the filter bank.
    context.shouldExit = [&files] { return ++files >= 2; };

    EXPECT_FALSE (p.loadResourcesForSampleRate (96000, context));
    EXPECT_EQ (files, 2);
    EXPECT_FALSE (allZero (p.highTomTemplate));
    EXPECT_TRUE (allZero (p.melFilterBank)) << "the last file was never read";
}

TEST (AnalysisResources, LoadingForAnotherRateThanSetUpIsRefused)
{
    auto p = prepared (44100);
    // Parameters set up for 44.1 kHz refuse another supported rate as well as an unsupported one.
    EXPECT_FALSE (load (p, 48000));
    EXPECT_FALSE (load (p, 22050));

    TamberonAnalysisParameters unallocated;
    ASSERT_TRUE (unallocated.initVarsForSampleRate (44100, 1, 1, 0, 1000));
    // Parameters that have been initialised but not allocated cannot be loaded into.
    EXPECT_FALSE (load (unallocated, 44100));
}

TEST (AnalysisResources, EveryDataFileNameIsInTheNamesTable)
{
    // Five rates times six files would be 30 paths, but the window's name carries only frame and
    // hop sizes (sinebell_1024_256.dat), so rates with the same frame geometry share it, which
    // leaves 28 distinct names.
    const auto& names = Tamberon_TamberonEncryptionKeys::getResourceNames();
    juce::StringArray seen;

    for (double rate : allRates)
    {
        TamberonAnalysisParameters::ResourcePaths paths;
        ASSERT_TRUE (TamberonAnalysisParameters::getResourcePaths (rate, paths));

        for (auto* path : { &paths.window, &paths.melFilterBank, &paths.interpolationPositions,
                            &paths.highTomTemplate, &paths.lowTomTemplate, &paths.floorTomTemplate })
        {
            // Only the part after the last slash is looked up in the names table.
            const auto name = path->fromLastOccurrenceOf ("/", false, false);
            EXPECT_TRUE (names.contains (name)) << name;
            EXPECT_TRUE (GetResourceFile (*path).existsAsFile()) << *path;
            seen.addIfNotAlreadyThere (name);
        }
    }

    EXPECT_EQ (seen.size(), 28);
    EXPECT_EQ (names.size(), 28);
}

//==============================================================================
namespace
{
    /** Runs the build's generator; true when it ends with exit code 0. */
    bool runGenerator (const juce::StringArray& arguments)
    {
        // The generator is expected at bin/ResourceGenerator inside the built bundle, with the
        // arguments following its path.
        juce::StringArray command { builtBundle().getChildFile ("bin/ResourceGenerator").getFullPathName() };
        command.addArray (arguments);

        juce::ChildProcess process;
        if (! process.start (command, juce::ChildProcess::wantStdOut))
            return false;

        // Reading to the end of its output and then waiting without a time limit: a slow machine must
        // not fail the test, and a generator that hangs is ended by the test runner's own timeout.
        process.readAllProcessOutput();
        return process.waitForProcessToFinish (-1) && process.getExitCode() == 0;
    }

    /** Every file below a with the same relative path and bytes below b, and as many files in both. */
    void expectSameTree (const juce::File& a, const juce::File& b)
    {
        // Searches recursively; the counts must match, so extra files in b also fail the test.
        const auto filesA = a.findChildFiles (juce::File::findFiles, true);
        EXPECT_EQ (filesA.size(), b.findChildFiles (juce::File::findFiles, true).size());

        for (auto& f : filesA)
        {
            const auto other = b.getChildFile (f.getRelativePathFrom (a));
            EXPECT_TRUE (other.existsAsFile() && f.hasIdenticalContentTo (other)) << f.getRelativePathFrom (a);
        }
    }
}

TEST (ResourceGenerator, WritesTheSameBytesEveryTime)
{
    TempFolder temp;
    const auto plain = temp.folder.getChildFile ("plain");
    const auto enciphered = temp.folder.getChildFile ("enciphered");

    // Generates a plain set and an enciphered set into fresh folders, then compares both with the
    // trees the build produced.
    ASSERT_TRUE (runGenerator ({ plain.getFullPathName() }));
    ASSERT_TRUE (runGenerator ({ "--encipher", enciphered.getFullPathName() }));

    // The plain set has the 28 data files and no key file.
    EXPECT_EQ (plain.getChildFile ("Resources").findChildFiles (juce::File::findFiles, true).size(), 28);
    EXPECT_FALSE (plain.getChildFile (Tamberon_TamberonEncryptionKeys::keyFilePath).exists())
        << "the plain set needs no keys";

    // The build's own runs made the trees the application and the tests use.
    for (auto& f : plain.getChildFile ("Resources").findChildFiles (juce::File::findFiles, true))
    {
        const auto built = builtBundle().getChildFile (f.getRelativePathFrom (plain));
        EXPECT_TRUE (f.hasIdenticalContentTo (built)) << built.getFullPathName();
    }

    // Compares the whole enciphered tree, key included, so the enciphering must give the same
    // bytes on every run.
    expectSameTree (enciphered.getChildFile ("Resources"), builtBundle().getChildFile ("testdata/enciphered/Resources"));
}

TEST (ResourceGenerator, RefusesAMissingFolderArgument)
{
    EXPECT_FALSE (runGenerator ({}));
    EXPECT_FALSE (runGenerator ({ "--encipher" }));
}

TEST (ResourceGenerator, RefusesUnknownOrOutOfRangeOptions)
{
    TempFolder temp;
    const auto folder = temp.folder.getFullPathName();

    // Each run has one bad value or an unknown option; no Resources folder may appear afterwards,
    // so a refusal writes nothing.
    EXPECT_FALSE (runGenerator ({ "--window", "rectangle", folder }));
    EXPECT_FALSE (runGenerator ({ "--band-width", "0", folder }));
    EXPECT_FALSE (runGenerator ({ "--mel-range", "5000:100", folder }));
    EXPECT_FALSE (runGenerator ({ "--tom-pitch", "100,80", folder }));
    EXPECT_FALSE (runGenerator ({ "--tom-partials", "1.5:0.3", folder }));
    EXPECT_FALSE (runGenerator ({ "--colour", "red", folder }));
    // An option with no value after it is refused even when the folder comes first.
    EXPECT_FALSE (runGenerator ({ folder, "--window" }));
    EXPECT_FALSE (temp.folder.getChildFile ("Resources").exists());
}

struct GeneratorOptionsCase
{
    const char* name;
    juce::StringArray options;
    double highestHz;              // the top of the highest band
    // Each flag says whether that array must differ from the built one.
    bool window, bands, positions, toms;   // which arrays differ from the built ones
};

class GeneratorOptions : public ::testing::TestWithParam<GeneratorOptionsCase> {};

TEST_P (GeneratorOptions, WriteOtherButUsableDataAtEveryRate)
{
    const auto& c = GetParam();
    TempFolder temp;
    // The output folder is appended after the options.
    auto options = c.options;
    options.add (temp.folder.getFullPathName());
    ASSERT_TRUE (runGenerator (options));

    for (double rate : allRates)
    {
        // The built reference is loaded before the override so it comes from the built bundle; the
        // override then lasts only for this rate's iteration.
        auto built = prepared (rate);
        ASSERT_TRUE (load (built, rate));

        BundleOverride override (temp.folder);
        auto p = prepared (rate);
        ASSERT_TRUE (load (p, rate));
        SCOPED_TRACE (rate);

        expectUsableData (p, rate, c.highestHz);
        EXPECT_EQ (p.window != built.window, c.window);
        EXPECT_EQ (p.melFilterBank != built.melFilterBank, c.bands);
        EXPECT_EQ (p.interpolationPositions != built.interpolationPositions, c.positions);
        EXPECT_EQ (p.highTomTemplate != built.highTomTemplate, c.toms);
        EXPECT_EQ (p.floorTomTemplate != built.floorTomTemplate, c.toms);
    }
}

// The widened cosine bands move the highest band's top to 16400 Hz and change the interpolation
// positions too; each of the other cases changes only the arrays its option covers.
INSTANTIATE_TEST_SUITE_P (
    ResourceGenerator, GeneratorOptions,
    ::testing::Values (
        GeneratorOptionsCase { "HannWindow", { "--window", "hann" }, 16000.0, true, false, false, false },
        GeneratorOptionsCase { "KbdWindow", { "--window", "kbd:4" }, 16000.0, true, false, false, false },
        GeneratorOptionsCase { "WiderCosineBandsOverANarrowerRange",
                               { "--mel-range", "40:16000", "--band-shape", "cosine", "--band-width", "1.5" },
                               16400.0, false, true, true, false },
        GeneratorOptionsCase { "CentroidPositions", { "--interpolation", "centroid" }, 16000.0, false, false, true, false },
        GeneratorOptionsCase { "OtherToms",
                               { "--tom-pitch", "150,110,70", "--tom-decay", "0.1,0.12,0.15", "--tom-glide", "0.2",
                                 "--tom-partials", "1.5:0.4:0.7,2.4:0.2:0.4", "--tom-noise", "1" },
                               16000.0, false, false, false, true }),
    [] (const auto& info) { return std::string (info.param.name); });
