#include "Analysis/TamberonProcess.h"

#include "Jobs/GroupTBGReader.h"
#include "Analysis/TamberonBlas.h"
#include "Util/TamberonUtilities.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
    constexpr juce::int64 writeChunkSize = 2097152;

    /** Creates path as a new, empty file; false when it exists already or cannot be made. */
    bool createExclusively (const juce::String& path)
    {
        const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

        if (fd < 0)
            return false;

        ::close (fd);
        return true;
    }

    /** A context that forwards cancellation and maps the progress of a stage into [from, to]. */
    TamberonJobContext stageContext (const TamberonJobContext& context, double from, double to)
    {
        TamberonJobContext stage;
        stage.shouldExit = context.shouldExit;
        stage.progress = [&context, from, to] (double p) { context.setProgress (juce::jmin (1.0, from + (to - from) * p)); };
        return stage;
    }

    double secondsSince (juce::int64 ticks)
    {
        return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - ticks);
    }
}

TamberonProcess::TamberonProcess (juce::WeakReference<Group> groupToAnalyse, int threads)
    : group (groupToAnalyse), numThreads (threads)
{
}

TamberonProcess::~TamberonProcess()
{
    releaseProcessResources();
}

void TamberonProcess::fail (const juce::String& reason)
{
    if (failureReason.isEmpty())
        failureReason = reason;

    failed = true;
    stopped = true;
}

//==============================================================================
void TamberonProcess::run (const TamberonJobContext& context)
{
    failed = false;
    stopped = false;
    cancelled = false;
    failureReason.clear();
    stageTimes = {};

    auto* g = group.get();
    if (g == nullptr)
    {
        fail ("the group is gone");
        return;
    }

    g->resetAllKnobs();

    // The analysis spreads its work over threads of its own; OpenBLAS's own threads would only
    // compete with them.
    TamberonSingleThreadedBlas singleThreadedBlas;

    std::vector<std::pair<juce::WeakReference<Track>, bool>> processedBefore;
    for (auto& track : g->tracks)
        if (track != nullptr)
            processedBefore.emplace_back (track, track->isProcessed());

    // Writing the output moves the records' offsets to the output file; a failed run goes back to the
    // old file, whose blocks are where these say.
    struct Offsets { juce::WeakReference<Track> track; juce::int64 data, waveform; };
    std::vector<Offsets> offsetsBefore;
    for (auto& track : g->tracks)
        if (track != nullptr)
            offsetsBefore.push_back ({ track, track->header.dataOffset, track->header.waveformOffset });

    bool ok = false;

    try
    {
        ok = process (context);
    }
    catch (const std::bad_alloc&)
    {
        fail ("not enough memory for the analysis");
        ok = false;
    }

    if (! ok)
    {
        if (context.threadShouldExit() && ! stopped)
            cancelled = true;
        else if (! stopped)
            fail ("the analysis did not complete");

        releaseProcessResources();
        undo();

        if ((g = group.get()) != nullptr)
        {
            g->undoLastSort();

            for (auto& [track, wasProcessed] : processedBefore)
            {
                if (track == nullptr || track->isProcessed() == wasProcessed)
                    continue;

                track->restorePreviousStatus();
                if (track->isProcessed() != wasProcessed)
                    track->header.processed = wasProcessed ? 1 : 0;
            }

            for (auto& saved : offsetsBefore)
            {
                if (auto* track = saved.track.get())
                {
                    track->header.dataOffset = saved.data;
                    track->header.waveformOffset = saved.waveform;
                }
            }
        }
    }

    // Free the large arrays now; the caller may keep this object until its window closes.
    frontEnd.reset();
    factoriser.reset();
    synthesis.reset();
    params.releaseResources();
    binBasis = {};
    spectrum = {};
    topFrames = {};
}

void TamberonProcess::undo()
{
    auto* g = group.get();

    if (g != nullptr && switched)
    {
        g->setGroupHasBeenProcessed (previousGroupProcessed);
        g->setFilename (previousFilename);
        g->setTBGOriginFilename (previousOrigin);
        g->nameIsRandom = previousNameIsRandom;
        g->refreshPlaybackInputReaderIfNeeded (true);
        switched = false;
    }

    for (auto& saved : savedOverviews)
    {
        if (auto* track = saved.track.get())
        {
            const auto points = static_cast<size_t> (Track::waveformPoints);
            std::copy_n (saved.points.data(), points, track->originalWaveform.get());
            for (int i = 0; i < Track::numStemsInFile; ++i)
                std::copy_n (saved.points.data() + points * static_cast<size_t> (i + 1), points, track->stemWaveforms[i].get());
            std::copy_n (saved.points.data() + points * 7, points, track->mixedWaveform.get());
            track->header.originalPeak = saved.originalPeak;
            track->header.mixedPeak = saved.mixedPeak;
        }
    }
    savedOverviews.clear();

    if (outputFile.isNotEmpty() && (g == nullptr || outputFile != g->getFilename()))
        juce::File (outputFile).deleteFile();

    outputFile.clear();
}

void TamberonProcess::saveOverviews (Track& track)
{
    if (track.originalWaveform == nullptr || track.stemWaveforms[0] == nullptr || track.mixedWaveform == nullptr)
        track.allocateWaveformMem();

    SavedOverviews saved;
    saved.track = &track;
    const auto points = static_cast<size_t> (Track::waveformPoints);
    saved.points.resize (points * 8);
    std::copy_n (track.originalWaveform.get(), points, saved.points.data());
    for (int i = 0; i < Track::numStemsInFile; ++i)
        std::copy_n (track.stemWaveforms[i].get(), points, saved.points.data() + points * static_cast<size_t> (i + 1));
    std::copy_n (track.mixedWaveform.get(), points, saved.points.data() + points * 7);
    saved.originalPeak = track.header.originalPeak;
    saved.mixedPeak = track.header.mixedPeak;
    savedOverviews.push_back (std::move (saved));
}

//==============================================================================
juce::uint64 TamberonProcess::getRequiredBytes (Group& g)
{
    TamberonAnalysisParameters p;

    if (! p.initVarsForSampleRate (g.getSampleRate(), g.getNumberOfViewableTracks(), g.numberOfOutputTracks(),
                                   g.numberOfToms(), g.getLengthInSamples()))
        return 0;

    const auto F = TamberonAnalysisParameters::numMelBands * p.numViewableTracks;
    const auto K = TamberonAnalysisParameters::numComponents;
    const auto frames = static_cast<juce::uint64> (p.numFrames);
    const auto length = static_cast<juce::uint64> (p.lengthInSamples);

    // Pass 1 and the factorisation: the parameters' arrays (V among them) and the factoriser's work.
    TamberonNmf nmfSizer (1);
    const juce::uint64 pass1 = p.getRequiredBytes()
                             + (1 + Track::numStemBuffers) * length * sizeof (float)   // one track's signals
                             + static_cast<juce::uint64> (nmfSizer.getWorkBytes (F, static_cast<int> (p.numFrames), K));

    // Pass 2: V is gone; the bin basis, the spectrum, the component signals and one track's signals.
    TamberonStemSynthesis::Layout layout;
    layout.frameSize = p.frameSize;
    layout.hopSize = p.hopSize;
    layout.numFrames = p.numFrames;
    layout.lengthInSamples = p.lengthInSamples;
    layout.numComponents = K;
    TamberonStemSynthesis sizer (layout, 1);

    const juce::uint64 pass2 = p.getRequiredBytes() - static_cast<juce::uint64> (F) * frames * sizeof (float)
                             + static_cast<juce::uint64> (p.numBins) * static_cast<juce::uint64> (p.numViewableTracks * K) * sizeof (float)
                             + frames * static_cast<juce::uint64> (p.numBins) * sizeof (std::complex<float>)
                             + static_cast<juce::uint64> (sizer.getRequiredBytes())
                             + (1 + Track::numStemBuffers) * length * sizeof (float);

    return std::max (pass1, pass2);
}

//==============================================================================
juce::WeakReference<Track> TamberonProcess::prepareTrack (int index)
{
    auto* g = group.get();
    if (g == nullptr || ! juce::isPositiveAndBelow (index, g->tracks.size()))
        return nullptr;

    auto* track = g->tracks[index].get();
    if (track == nullptr)
        return nullptr;

    currentTrack = index;
    const auto length = g->getLengthInSamples();
    track->allocateSignalMem (length);

    bool allocated = track->originalSignal != nullptr;
    for (auto& stem : track->stemSignals)
        allocated = allocated && stem != nullptr;

    if (! allocated)
    {
        track->freeSignalMem();
        throw std::bad_alloc();
    }

    const int slot = g->getRecordSlot (index);

    // The buffers hold the group's length; a record may claim more than that.
    if (! GroupTBGReader (track, slot).readAudioFileFromTBG (g->getFilename(), length))
        fail ("cannot read the track " + track->getFilename() + " from the group file");

    return track;
}

juce::WeakReference<Track> TamberonProcess::allocateProcessResources()
{
    auto* g = group.get();

    if (g == nullptr || g->firstViewableTrack() >= g->getNumberOfTracks())
        return nullptr;

    const auto folder = TamberonUtilities::getAnalysisOutputFolder();

    if (! folder.createDirectory())
    {
        fail ("cannot create the folder " + folder.getFullPathName());
        return nullptr;
    }

    // A fresh name that no file has yet: the output never overwrites anything.
    for (int attempt = 0; attempt < 100 && outputFile.isEmpty(); ++attempt)
    {
        const auto candidate = folder.getFullPathName() + "/" + TamberonUtilities::getRandomFilename (12);

        if (createExclusively (candidate))
            outputFile = candidate;
    }

    if (outputFile.isEmpty())
    {
        fail ("cannot create an output file in " + folder.getFullPathName());
        return nullptr;
    }

    g->processedFilename = outputFile;
    g->filePath = folder.getParentDirectory().getFullPathName();

    return prepareTrack (g->firstViewableTrack());
}

void TamberonProcess::releaseProcessResources()
{
    if (auto* g = group.get())
        if (juce::isPositiveAndBelow (currentTrack, g->tracks.size()))
            if (auto* track = g->tracks[currentTrack].get())
                track->freeSignalMem();
}

juce::WeakReference<Track> TamberonProcess::getNextChannel()
{
    auto* g = group.get();
    if (g == nullptr)
        return nullptr;

    releaseProcessResources();

    for (int next = currentTrack + 1; next < g->tracks.size(); ++next)
        if (auto* t = g->tracks[next].get(); t != nullptr && ! t->isDeleted())
            return prepareTrack (next);

    currentTrack = g->tracks.size();
    return nullptr;
}

juce::WeakReference<Track> TamberonProcess::flushAndGetNextChannel (const TamberonJobContext& context)
{
    auto* g = group.get();
    auto* track = (g != nullptr && juce::isPositiveAndBelow (currentTrack, g->tracks.size()))
                      ? g->tracks[currentTrack].get() : nullptr;

    if (track == nullptr)
        return getNextChannel();

    const int n = juce::jmax (1, params.numViewableTracks);
    auto progress = [&] (double f) { context.setProgress (juce::jmin (1.0, 0.6 + 0.4 * (currentTrack + f) / n)); };

    const bool processed = isOutputType (track->getDrumType());
    const auto length = g->getLengthInSamples();
    const auto writeStart = juce::Time::getHighResolutionTicks();

    if (processed)
    {
        // The residual: the original minus stems 0 to 4, so that the six stems add up to the original.
        float* residual = track->stemSignals[5].get();
        const float* original = track->originalSignal.get();
        std::fill_n (residual, static_cast<size_t> (length), 0.0f);

        for (int s = 0; s < 5; ++s)
        {
            const float* stem = track->stemSignals[s].get();
            for (juce::int64 i = 0; i < length; ++i)
                residual[i] += stem[i];
            progress (0.5 + (s + 1) / 40.0);
        }

        for (juce::int64 i = 0; i < length; ++i)
            residual[i] = original[i] - residual[i];
        progress (0.75);
    }

    saveOverviews (*track);
    track->setProcessed (processed);
    track->loadWaveformData();
    track->mixWaveformData();

    const auto own = track->getLengthInSamples();
    for (juce::int64 first = 0; first < own; first += writeChunkSize)
    {
        const auto count = std::min (writeChunkSize, own - first);

        if (! g->writeTrack (outputFile, currentTrack, currentTrack, first, count))
        {
            fail ("cannot write " + outputFile);
            break;
        }

        progress (0.75 + 0.25 * static_cast<double> (first + count) / static_cast<double> (own));
    }

    if (! stopped && ! g->writeTrackWaveform (outputFile, currentTrack, currentTrack))
        fail ("cannot write " + outputFile);

    stageTimes.writing += secondsSince (writeStart);
    return getNextChannel();
}

bool TamberonProcess::flushAndReleaseProcessResources()
{
    releaseProcessResources();
    auto* g = group.get();

    if (g == nullptr)
        return false;

    const auto start = juce::Time::getHighResolutionTicks();
    previousFilename = g->getFilename();
    previousOrigin = g->getTBGOriginFilename();
    previousNameIsRandom = g->nameIsRandom;

    previousGroupProcessed = g->isGroupProcessed();

    // Deleted tracks are not written into the output; their records name their (empty) slots there.
    for (int i = 0; i < g->getNumberOfTracks(); ++i)
    {
        if (auto* track = g->getTrackAtIndex (i).get(); track != nullptr && track->isDeleted())
        {
            track->header.dataOffset = g->getTrackFilePointer (i, false);
            track->header.waveformOffset = track->header.dataOffset + track->header.getWaveformOffsetInBlock();
        }
    }

    g->setTBGOriginFilename (g->getFilename());
    g->setFilename (g->processedFilename);
    g->nameIsRandom = true;
    switched = true;

    // The output's tail carries the processed marker: the group is marked before the tail is written.
    g->setGroupHasBeenProcessed (true);

    if (! g->writeHeader (outputFile))
    {
        fail ("cannot write " + outputFile);
        return false;
    }

    g->refreshPlaybackInputReaderIfNeeded (true);
    g->setGroupHasChanged (true);
    stageTimes.writing += secondsSince (start);
    return true;
}

//==============================================================================
const float* TamberonProcess::trackSource (Track& track, bool writeTemplates)
{
    if (! params.prefixMode)
        return track.originalSignal.get();

    float* prefixed = params.prefixedSignal.data();

    if (writeTemplates)
    {
        const std::vector<float>* tomTemplate = nullptr;
        switch (track.getDrumType())
        {
            case DrumType::tomHigh:  tomTemplate = &params.highTomTemplate; break;
            case DrumType::tomLow:   tomTemplate = &params.lowTomTemplate; break;
            case DrumType::tomFloor: tomTemplate = &params.floorTomTemplate; break;
            default: break;
        }

        if (tomTemplate != nullptr)
            TamberonAnalysisFrontEnd::writeTomPrefix (prefixed, tomTemplate->data(), params.templateLength,
                                                      TamberonAnalysisParameters::templateRepeats);
    }

    std::copy_n (track.originalSignal.get(), static_cast<size_t> (params.lengthInSamples), prefixed + params.prefixLength);
    return prefixed;
}

bool TamberonProcess::process (const TamberonJobContext& context)
{
    auto* g = group.get();
    if (g == nullptr)
        return false;

    // 1-4: geometry, arrays and resource data for the group's rate.
    auto stageStart = juce::Time::getHighResolutionTicks();
    const double rate = g->getSampleRate();

    if (! params.initVarsForSampleRate (rate, g->getNumberOfViewableTracks(), g->numberOfOutputTracks(),
                                        g->numberOfToms(), g->getLengthInSamples()))
    {
        fail ("the sample rate " + juce::String (rate) + " Hz cannot be analysed");
        return false;
    }

    if (params.numViewableTracks == 0 || params.lengthInSamples <= 0)
    {
        fail ("the group has no tracks to analyse");
        return false;
    }

    if (! params.allocateResources())
    {
        fail ("not enough memory for the analysis");
        return false;
    }

    if (! params.loadResourcesForSampleRate (rate, context))
    {
        if (! context.threadShouldExit())
            fail ("the analysis data for " + juce::String (rate) + " Hz did not load");
        return false;
    }

    frontEnd = std::make_unique<TamberonAnalysisFrontEnd> (params.frameSize, params.hopSize);
    stageTimes.resources = secondsSince (stageStart);

    // 5: the output file and the first track.
    auto current = allocateProcessResources();
    if (current == nullptr && ! stopped)
        fail ("the group has no tracks to analyse");
    if (stopped || context.threadShouldExit())
        return false;

    // 6: pass 1, the mel power spectrograms of all tracks into V and the top frames of output tracks.
    stageStart = juce::Time::getHighResolutionTicks();
    const int n = params.numViewableTracks;
    topFrameCounts.assign (static_cast<size_t> (params.numOutputTracks), 0);

    for (int j = 0; j < n && current != nullptr; ++j)
    {
        auto& track = *current;
        const auto count = params.prefixLength + params.lengthInSamples;
        frontEnd->melPowerSpectrogram (trackSource (track, true), count, params.window.data(),
                                       params.melFilterBank.data(), params.frames.data(), params.melPower.data(), j, n);

        if (isOutputType (track.getDrumType()) && j < params.numOutputTracks)
            topFrameCounts[static_cast<size_t> (j)] =
                TamberonAnalysisFrontEnd::topFrames (params.frames.data(), params.numFrames, params.frameSize,
                                                     params.prefixFrames, params.numTopFrames,
                                                     params.frameEnergies.data(), params.frameSortIndices.data(),
                                                     params.topFrameIndices.data() + static_cast<size_t> (params.numTopFrames) * static_cast<size_t> (j));

        if (context.threadShouldExit())
            return false;

        current = getNextChannel();
        context.setProgress (0.05 + 0.05 * j / n);

        if (stopped || context.threadShouldExit())
            return false;
    }

    // 7
    releaseProcessResources();
    if (context.threadShouldExit())
        return false;
    stageTimes.pass1 = secondsSince (stageStart);

    // 8: the seeded random start.
    stageStart = juce::Time::getHighResolutionTicks();
    const int F = numMelBands * n;
    const int N = static_cast<int> (params.numFrames);
    const int K = numComponents;
    TamberonNmf::initialiseFactors (params.basis.data(), params.activations.data(), F, N, K, 1);
    if (context.threadShouldExit())
        return false;

    // 9: the factorisation.
    params.frameEnergies = {};
    params.frameSortIndices = {};
    factoriser = std::make_unique<TamberonNmf> (numThreads);

    if (! factoriser->nmfAllocateResources (F, N, K))
    {
        fail ("not enough memory for the factorisation");
        return false;
    }

    if (! factoriser->nmf (params.melPower.data(), params.basis.data(), params.activations.data(), F, N, K,
                           smoothness, numIterations, stageContext (context, 0.1, 0.6))
        || context.threadShouldExit())
        return false;

    factoriser.reset();
    stageTimes.factorisation = secondsSince (stageStart);
    stageTimes.iterations = numIterations;

    // 10-11: V is no longer needed; the pass-2 arrays and the basis on FFT bins.
    stageStart = juce::Time::getHighResolutionTicks();
    params.melPower = {};

    TamberonStemSynthesis::Layout layout;
    layout.frameSize = params.frameSize;
    layout.hopSize = params.hopSize;
    layout.numFrames = params.numFrames;
    layout.prefixFrames = params.prefixFrames;
    layout.prefixLength = params.prefixLength;
    layout.lengthInSamples = params.lengthInSamples;
    layout.numComponents = K;
    layout.window = params.window.data();
    layout.activations = params.activations.data();
    layout.groupHasKick = g->hasKick();
    layout.groupHasSnare = g->hasSnare();
    layout.groupHasHiHat = g->hasHiHat();

    synthesis = std::make_unique<TamberonStemSynthesis> (layout, numThreads);
    if (! synthesis->allocate())
    {
        fail ("not enough memory for the stems");
        return false;
    }

    binBasis.assign (static_cast<size_t> (params.numBins) * static_cast<size_t> (n) * static_cast<size_t> (K), 0.0f);
    spectrum.assign (static_cast<size_t> (params.numFrames) * static_cast<size_t> (params.numBins), {});
    topFrames.assign (static_cast<size_t> (params.numTopFrames) * static_cast<size_t> (params.frameSize), 0.0f);

    if (context.threadShouldExit())
        return false;

    TamberonAnalysisFrontEnd::basisToBins (params.basis.data(), binBasis.data(), params.interpolationPositions.data(),
                                           n, K, params.numBins);
    if (context.threadShouldExit())
        return false;

    // 12: back to the first track.
    current = prepareTrack (g->firstViewableTrack());
    if (stopped || context.threadShouldExit())
        return false;

    // 13: pass 2, the stems of every output track.
    for (int i = 0; i < params.numOutputTracks && current != nullptr; ++i)
    {
        auto& track = *current;

        if (! isOutputType (track.getDrumType()))
            break;   // not sorted: the rest is written unprocessed

        auto progress = [&] (double f) { context.setProgress (juce::jmin (1.0, 0.6 + 0.4 * (currentTrack + f) / n)); };
        progress (1.0 / 12.0);

        const auto count = params.prefixLength + params.lengthInSamples;
        TamberonAnalysisFrontEnd::signal2frames (trackSource (track, false), params.frames.data(), count,
                                                 params.frameSize, params.hopSize, params.window.data());
        frontEnd->frames2spec (params.frames.data(), spectrum.data(), params.numFrames, params.frameSize);
        progress (1.0 / 6.0);

        const int numTop = topFrameCounts[static_cast<size_t> (i)];
        const int* topIndices = params.topFrameIndices.data() + static_cast<size_t> (params.numTopFrames) * static_cast<size_t> (i);
        for (int r = 0; r < numTop; ++r)
            std::copy_n (params.frames.data() + static_cast<size_t> (params.prefixFrames + topIndices[r]) * static_cast<size_t> (params.frameSize),
                         static_cast<size_t> (params.frameSize),
                         topFrames.data() + static_cast<size_t> (r) * static_cast<size_t> (params.frameSize));

        TamberonStemSynthesis::Track description;
        description.drumType = static_cast<int> (track.getDrumType());
        description.original = track.originalSignal.get();
        description.spectrum = spectrum.data();
        description.basis = binBasis.data() + static_cast<size_t> (params.numBins) * static_cast<size_t> (i);
        description.basisStride = params.numBins * n;
        description.topFrames = topFrames.data();
        description.topFrameIndices = topIndices;
        description.numTopFrames = numTop;

        float* stems[Track::numStemBuffers];
        for (int s = 0; s < Track::numStemBuffers; ++s)
            stems[s] = track.stemSignals[s].get();

        TamberonJobContext synthesisContext;
        synthesisContext.shouldExit = context.shouldExit;
        synthesisContext.progress = [&] (double p) { progress (1.0 / 6.0 + p / 6.0); };

        if (! synthesis->processTrack (description, stems, synthesisContext) || context.threadShouldExit())
            return false;

        progress (0.5);

        // The clip guard's finding is reported, but the result is still written and the group switched.
        if (synthesis->hasFailed())
        {
            failed = true;
            if (failureReason.isEmpty())
                failureReason = "a stem holds no finite sample";
        }

        current = flushAndGetNextChannel (context);

        if (stopped || context.threadShouldExit())
            return false;
    }

    stageTimes.pass2 = secondsSince (stageStart) - stageTimes.writing;

    // 14: the overhead and other tracks, unprocessed.
    while (current != nullptr)
    {
        current = flushAndGetNextChannel (context);

        if (stopped)
            return false;
    }

    // 15: the switch-over.
    synthesis.reset();
    return flushAndReleaseProcessResources();
}
