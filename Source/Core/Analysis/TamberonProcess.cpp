#include "Analysis/TamberonProcess.h"

#include "Jobs/GroupTBGReader.h"
#include "Model/GroupFileSlots.h"
#include "Analysis/TamberonBlas.h"
#include "Drums/DrumType.h"
#include "Util/TamberonPaths.h"
#include "Util/TamberonRandomNames.h"
#include "Storage/TamberonScratchFolder.h"
#include "Util/TamberonSignalChecks.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>

namespace
{
    constexpr juce::int64 writeChunkSize = 2097152;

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

juce::String TamberonProcess::cannotWrite (const Group& g) const
{
    return "cannot write " + outputFile + (g.getLastWriteError().isNotEmpty() ? ": " + g.getLastWriteError() : juce::String());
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

    // The knobs belong to the stems they were set for: a run that does not finish puts them back.
    const auto knobsBefore = g->saveKnobs();
    const bool unsavedBefore = g->needsFlush();
    g->resetAllKnobs();

    // The analysis spreads its work over threads of its own; OpenBLAS's own threads would only
    // compete with them.
    TamberonSingleThreadedBlas singleThreadedBlas;

    const auto tracksBefore = saveTrackStates (*g);
    bool ok = false;

    // Every track this run writes carries its stamp: a track added later is known by another one.
    do
        stamp = juce::Random::getSystemRandom().nextInt();
    while (stamp == 0);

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

            {
                // The records are written under the group lock, as everywhere.
                const juce::ScopedLock sl (g->getLock());
                restoreTrackStates (tracksBefore);
            }

            g->restoreKnobs (knobsBefore);
            g->setNeedsFlush (unsavedBefore);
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

/* Writing the output moves the records' offsets to the output file; a failed run goes back to the
   old file, whose blocks are where these say. */
std::vector<TamberonProcess::SavedTrackState> TamberonProcess::saveTrackStates (Group& g)
{
    // The records are read and written under the group lock (the lists, a save and the remix job use them).
    const juce::ScopedLock sl (g.getLock());
    std::vector<SavedTrackState> states;

    for (auto& track : g.getTrackList())
        if (track != nullptr)
            states.push_back ({ track, track->isProcessed(), track->header.dataOffset, track->header.waveformOffset,
                                track->header.analysisStamp, track->header.analysedDrumType });

    return states;
}

void TamberonProcess::restoreTrackStates (const std::vector<SavedTrackState>& states)
{
    for (auto& saved : states)
    {
        auto* track = saved.track.get();

        if (track == nullptr)
            continue;

        if (track->isProcessed() != saved.processed)
        {
            track->restorePreviousStatus();
            if (track->isProcessed() != saved.processed)
                track->header.processed = saved.processed ? 1 : 0;
        }

        track->header.dataOffset = saved.dataOffset;
        track->header.waveformOffset = saved.waveformOffset;
        track->header.analysisStamp = saved.analysisStamp;
        track->header.analysedDrumType = saved.analysedDrumType;
    }
}

void TamberonProcess::undo()
{
    auto* g = group.get();

    if (g != nullptr && switched)
    {
        g->setGroupHasBeenProcessed (previousGroupProcessed);
        g->setFilename (previousFilename);
        g->setTBGOriginFilename (previousOrigin);
        g->setNameIsRandom (previousNameIsRandom);
        g->refreshPlaybackInputReaderIfNeeded (true);
        switched = false;
    }

    // The remix job writes the mixed overview and peak under the group lock; a group that is gone took
    // its tracks with it.
    for (auto& saved : savedOverviews)
    {
        if (auto* track = g != nullptr ? saved.track.get() : nullptr)
        {
            const juce::ScopedLock sl (g->getLock());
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

    // Only the file this run made: whatever took its name stays.
    if (outputFile.isNotEmpty() && (g == nullptr || outputFile != g->getFilename()) && output.isStillThere())
        TamberonPaths::deleteFile (juce::File (outputFile));

    outputFile.clear();
}

void TamberonProcess::saveOverviews (Track& track)
{
    auto* g = group.get();

    if (g == nullptr)
        return;

    // The remix job writes the mixed overview and peak under the group lock.
    const juce::ScopedLock sl (g->getLock());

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
    TamberonStemSynthesis sizer (synthesisLayout (p), 1);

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
    if (g == nullptr)
        return nullptr;

    auto* track = g->getTrackAtIndex (index).get();
    if (track == nullptr)
        return nullptr;

    currentTrack = index;

    // The buffers hold the group's length (the analysis's frames) and at least the track's own length
    // (its overview and its block are built from that many samples): no read or write goes past them.
    const auto length = std::max (g->getLengthInSamples(), track->getLengthInSamples());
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

    // A record may claim more than the buffers hold: the reader stops at their length.
    if (! GroupTBGReader (track, slot).readAudioFileFromTBG (g->getFilename(), length))
        fail ("cannot read the track " + track->getFilename() + " from the group file");

    // A group file from elsewhere may hold samples that no import lets in: one of them would spread
    // through the factorisation into every track's stems.
    const auto own = std::min (track->getLengthInSamples(), length);

    if (const auto bad = TamberonSignalChecks::findUnusableSample (track->originalSignal.get(), own); bad >= 0)
        fail ("the track " + track->getFilename() + " holds "
              + TamberonSignalChecks::describeUnusableSample (track->originalSignal[bad], bad, g->getSampleRate()));

    return track;
}

juce::WeakReference<Track> TamberonProcess::allocateProcessResources()
{
    auto* g = group.get();

    if (g == nullptr || g->firstViewableTrack() >= g->getNumberOfTracks())
        return nullptr;

    // A new file under a fresh name (the output never overwrites anything), in the scratch folder or
    // in the private folder of a chosen location, which is checked now.
    const auto folder = TamberonPaths::getAnalysisOutputFolder();
    output = TamberonScratchFolder::createScratchFile (folder);

    if (output.file == juce::File())
    {
        fail (output.error);
        return nullptr;
    }

    outputFile = output.file.getFullPathName();

    g->setAnalysisOutput (outputFile, folder.getParentDirectory().getFullPathName());

    return prepareTrack (g->firstViewableTrack());
}

void TamberonProcess::releaseProcessResources()
{
    if (auto* g = group.get())
        if (auto* track = g->getTrackAtIndex (currentTrack).get())
            track->freeSignalMem();
}

juce::WeakReference<Track> TamberonProcess::getNextChannel()
{
    auto* g = group.get();
    if (g == nullptr)
        return nullptr;

    releaseProcessResources();

    for (int next = currentTrack + 1; next < g->getNumberOfTracks(); ++next)
        if (const auto t = g->getTrackState (next); t.has_value() && ! t->isDeleted())
            return prepareTrack (next);

    currentTrack = g->getNumberOfTracks();
    return nullptr;
}

juce::WeakReference<Track> TamberonProcess::flushAndGetNextChannel (const TamberonJobContext& context)
{
    auto* g = group.get();
    auto* track = g != nullptr ? g->getTrackAtIndex (currentTrack).get() : nullptr;

    if (track == nullptr)
        return getNextChannel();

    const auto progress = currentTrackProgress (context);
    const bool processed = isOutputType (track->getDrumType());
    const auto writeStart = juce::Time::getHighResolutionTicks();

    if (processed)
    {
        makeResidual (*track, g->getLengthInSamples(), progress);
        stemsMade (*track);

        // A result that is not a number, or silent where the track is not, is never written.
        if (const auto problem = checkStems (*track); problem.isNotEmpty())
        {
            fail ("the analysis of " + track->getFilename() + " " + problem);
            return nullptr;
        }
    }

    saveOverviews (*track);

    // The overviews are made from the signals without the lock, and taken with the processed mark and
    // the knob mix under it: the wave viewer and the remix job read them.
    const auto overviews = track->makeOverviews (processed);

    {
        const juce::ScopedLock sl (g->getLock());
        track->setProcessed (processed);
        track->header.analysisStamp = stamp;
        track->header.analysedDrumType = (juce::int32) track->getDrumType();
        track->takeOverviews (overviews);
        track->mixWaveformData();
    }

    writeToOutput (*g, *track, progress);

    stageTimes.writing += secondsSince (writeStart);
    return getNextChannel();
}

juce::String TamberonProcess::checkStems (const Track& track)
{
    const auto length = track.getLengthInSamples();
    bool componentsSilent = true;

    for (int s = 0; s < Track::numStemsInFile; ++s)
    {
        const float* stem = track.stemSignals[s].get();

        if (TamberonSignalChecks::findUnusableSample (stem, length) >= 0)
            return "gave samples that are not numbers";

        if (s < Track::numStemsInFile - 1)
            componentsSilent = componentsSilent && TamberonSignalChecks::isSilent (stem, length);
    }

    if (componentsSilent && ! TamberonSignalChecks::isSilent (track.originalSignal.get(), length))
        return "gave silence where the track is not silent";

    return {};
}

/* The residual, stem 5: the original minus stems 0 to 4, so that the six stems add up to the original. */
void TamberonProcess::makeResidual (Track& track, juce::int64 length, const std::function<void (double)>& progress)
{
    float* residual = track.stemSignals[5].get();
    const float* original = track.originalSignal.get();
    std::fill_n (residual, static_cast<size_t> (length), 0.0f);

    for (int s = 0; s < 5; ++s)
    {
        const float* stem = track.stemSignals[s].get();
        for (juce::int64 i = 0; i < length; ++i)
            residual[i] += stem[i];
        progress (0.5 + (s + 1) / 40.0);
    }

    for (juce::int64 i = 0; i < length; ++i)
        residual[i] = original[i] - residual[i];
    progress (0.75);
}

/* The current track's block and overview into its slot of the output file. */
void TamberonProcess::writeToOutput (Group& g, Track& track, const std::function<void (double)>& progress)
{
    const auto own = track.getLengthInSamples();
    for (juce::int64 first = 0; first < own; first += writeChunkSize)
    {
        const auto count = std::min (writeChunkSize, own - first);

        if (! outputIsOurs())
            break;

        if (! g.writeTrack (outputFile, currentTrack, currentTrack, first, count))
        {
            fail (cannotWrite (g));
            break;
        }

        progress (0.75 + 0.25 * static_cast<double> (first + count) / static_cast<double> (own));
    }

    if (! stopped && outputIsOurs() && ! g.writeTrackWaveform (outputFile, currentTrack, currentTrack))
        fail (cannotWrite (g));

    if (! stopped)
        outputIsOurs();
}

bool TamberonProcess::outputIsOurs()
{
    // Written by its name: a name that now leads anywhere else (a link put in its place) ends the run.
    if (output.isStillThere())
        return true;

    fail ("the output file " + outputFile + " was replaced while the analysis wrote it");
    return false;
}

bool TamberonProcess::flushAndReleaseProcessResources()
{
    releaseProcessResources();
    auto* g = group.get();

    if (g == nullptr)
        return false;

    const auto start = juce::Time::getHighResolutionTicks();
    previousFilename = g->getFilename();
    const auto previousFile = g->getBackingFile();
    previousOrigin = g->getTBGOriginFilename();
    previousNameIsRandom = g->isNameRandom();

    previousGroupProcessed = g->isGroupProcessed();

    // Deleted tracks are not written into the output; their records name their (empty) slots there.
    // The records are written under the group lock (the lists and the remix job read them).
    {
        const juce::ScopedLock sl (g->getLock());

        for (int i = 0; i < g->getNumberOfTracks(); ++i)
            if (auto* track = g->getTrackAtIndex (i).get(); track != nullptr && track->isDeleted())
                GroupFileSlots::place (track->header, g->getTrackFilePointer (i, false));
    }

    // The origin stays the user's own file: a scratch file or an earlier analysis output, which the
    // program deletes, never takes its place.
    if (! previousNameIsRandom && ! TamberonPaths::isInScratchOrAnalysisOutputFolder (previousFile))
        g->setTBGOriginFilename (g->getFilename());

    g->setFilename (g->getProcessedFilename());
    g->setNameIsRandom (true);
    switched = true;

    // The output's tail carries the processed marker: the group is marked before the tail is written.
    g->setGroupHasBeenProcessed (true);

    if (! outputIsOurs())
        return false;

    if (! g->writeHeader (outputFile))
    {
        fail (cannotWrite (*g));
        return false;
    }

    if (! outputIsOurs())
        return false;

    g->refreshPlaybackInputReaderIfNeeded (true);
    g->setGroupHasChanged (true);

    // The generated file the group was on (a new group's scratch file, an earlier analysis output,
    // wherever the output folder is) is superseded: nothing else refers to it.
    if (previousNameIsRandom && previousFile != juce::File())
        TamberonPaths::deleteFile (previousFile);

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

    if (! loadResources (*g, context))
        return false;

    // The output file and the first track.
    auto current = allocateProcessResources();
    if (current == nullptr && ! stopped)
        fail ("the group has no tracks to analyse");
    if (stopped || context.threadShouldExit())
        return false;

    if (! measureTracks (current, context) || ! factorise (context))
        return false;

    const auto pass2Start = juce::Time::getHighResolutionTicks();

    if (! prepareSynthesis (*g, context))
        return false;

    // Back to the first track.
    current = prepareTrack (g->firstViewableTrack());
    if (stopped || context.threadShouldExit())
        return false;

    if (! synthesiseOutputTracks (current, context))
        return false;

    stageTimes.pass2 = secondsSince (pass2Start) - stageTimes.writing;

    // The overhead and other tracks, unprocessed.
    while (current != nullptr)
    {
        current = flushAndGetNextChannel (context);

        if (stopped)
            return false;
    }

    // The switch-over.
    synthesis.reset();
    return flushAndReleaseProcessResources();
}

/* The geometry, the arrays and the resource data for the group's rate. */
bool TamberonProcess::loadResources (Group& g, const TamberonJobContext& context)
{
    const auto start = juce::Time::getHighResolutionTicks();
    const double rate = g.getSampleRate();

    if (! params.initVarsForSampleRate (rate, g.getNumberOfViewableTracks(), g.numberOfOutputTracks(),
                                        g.numberOfToms(), g.getLengthInSamples()))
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
    stageTimes.resources = secondsSince (start);
    return true;
}

/* Pass 1: the mel power spectrograms of all tracks into V, and the top frames of the output tracks. */
bool TamberonProcess::measureTracks (juce::WeakReference<Track> current, const TamberonJobContext& context)
{
    const auto start = juce::Time::getHighResolutionTicks();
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
                                                     topFrameIndicesOf (j));

        if (context.threadShouldExit())
            return false;

        current = getNextChannel();
        context.setProgress (0.05 + 0.05 * j / n);

        if (stopped || context.threadShouldExit())
            return false;
    }

    releaseProcessResources();
    if (context.threadShouldExit())
        return false;

    stageTimes.pass1 = secondsSince (start);
    return true;
}

/* The seeded random start, then the factorisation of V into the basis and the activations. */
bool TamberonProcess::factorise (const TamberonJobContext& context)
{
    const auto start = juce::Time::getHighResolutionTicks();
    const int F = numMelBands * params.numViewableTracks;
    const int N = static_cast<int> (params.numFrames);
    const int K = numComponents;
    TamberonNmf::initialiseFactors (params.basis.data(), params.activations.data(), F, N, K, 1);
    if (context.threadShouldExit())
        return false;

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
    stageTimes.factorisation = secondsSince (start);
    stageTimes.iterations = numIterations;
    return true;
}

/* V is no longer needed: the pass-2 arrays, and the basis moved from mel bands onto FFT bins. */
bool TamberonProcess::prepareSynthesis (Group& g, const TamberonJobContext& context)
{
    const int n = params.numViewableTracks;
    const int K = numComponents;
    params.melPower = {};

    synthesis = std::make_unique<TamberonStemSynthesis> (synthesisLayout (params)
                                                             .withFactors (params.window.data(), params.activations.data())
                                                             .withDrums (g.hasKick(), g.hasSnare(), g.hasHiHat()),
                                                         numThreads);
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
    return ! context.threadShouldExit();
}

/* Pass 2: the stems of every output track, each written out as soon as it is made. */
bool TamberonProcess::synthesiseOutputTracks (juce::WeakReference<Track>& current, const TamberonJobContext& context)
{
    for (int i = 0; i < params.numOutputTracks && current != nullptr; ++i)
    {
        if (! isOutputType (current->getDrumType()))
            break;   // not sorted: the rest is written unprocessed

        if (! synthesiseTrack (i, *current, context))
            return false;

        current = flushAndGetNextChannel (context);

        if (stopped || context.threadShouldExit())
            return false;
    }

    return true;
}

/* The stems of output track i: its spectrum and top frames, then the synthesis into its stem buffers. */
bool TamberonProcess::synthesiseTrack (int i, Track& track, const TamberonJobContext& context)
{
    const int n = params.numViewableTracks;
    const auto progress = currentTrackProgress (context);
    progress (1.0 / 12.0);

    const auto count = params.prefixLength + params.lengthInSamples;
    TamberonAnalysisFrontEnd::signal2frames (trackSource (track, false), params.frames.data(), count,
                                             params.frameSize, params.hopSize, params.window.data());
    frontEnd->frames2spec (params.frames.data(), spectrum.data(), params.numFrames, params.frameSize);
    progress (1.0 / 6.0);

    const int numTop = topFrameCounts[static_cast<size_t> (i)];
    const int* topIndices = topFrameIndicesOf (i);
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

    // The clip guard found stems that are not numbers: the run ends, and nothing of it is written.
    if (synthesis->hasFailed())
    {
        fail ("the analysis of " + track.getFilename() + " gave samples that are not numbers");
        return false;
    }

    return true;
}

/* Pass 2 and the writing take the last 40 % of the run, an equal share per track; f runs over the
   current track's share. */
std::function<void (double)> TamberonProcess::currentTrackProgress (const TamberonJobContext& context) const
{
    const int n = juce::jmax (1, params.numViewableTracks);
    return [this, &context, n] (double f) { context.setProgress (juce::jmin (1.0, 0.6 + 0.4 * (currentTrack + f) / n)); };
}

int* TamberonProcess::topFrameIndicesOf (int outputTrack)
{
    return params.topFrameIndices.data() + static_cast<size_t> (params.numTopFrames) * static_cast<size_t> (outputTrack);
}

TamberonStemSynthesis::Layout TamberonProcess::synthesisLayout (const TamberonAnalysisParameters& p)
{
    return TamberonStemSynthesis::Layout::forFrames (p.frameSize, p.hopSize, p.prefixLength, p.lengthInSamples,
                                                     TamberonAnalysisParameters::numComponents);
}
