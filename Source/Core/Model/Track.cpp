/*
 * Keeps one track's state: its record starts from a source file's header, read through the bounded
 * opener, or from a record and metadata that a group file supplied, and both constructors stamp
 * the current version. Signal buffers are allocated and freed here. Overviews are built in two
 * steps, a long scan (makeOverviews) and a short copy-in (takeOverviews), so the scan can run
 * apart from the copy. Knob reads and writes go through useSetB to set A or set B. mixWaveformData
 * feeds the active set and the overviews to the stem mixing law to get the mixed overview and its
 * peak.
 */
#include "Model/Track.h"

#include "Formats/TamberonAudioFormats.h"
#include "Formats/TamberonSourceFile.h"
#include "Util/TamberonMessageBox.h"
#include "Drums/TamberonMixingLaw.h"
#include "Util/TamberonPaths.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

Track::Track (const juce::String& path, int channelNumber, bool readHeader)
    : filename (path)
{
    // A new track starts as drum type other with mic type 0. nameLength is the path's UTF-8 byte
    // count, the unit the record stores.
    header.drumType = (juce::int32) DrumType::other;
    header.micType = 0;
    header.channel = channelNumber;
    header.nameLength = (juce::int64) path.getNumBytesAsUTF8();
    header.version = tbgHeader::currentVersion;

    // Without readHeader, sourceChannels, rate, length and samplesPerPoint all stay 0.
    if (readHeader)
        header.sourceChannels = readAudioFileHeader();
}

Track::Track (const juce::String& path, const tbgHeader& record, const juce::StringPairArray& metadataPairs)
    : header (record), metadata (metadataPairs), filename (path)
{
    // Seeds restorePreviousStatus with the stored flag, so a restore before any setProcessed
    // changes nothing.
    previousProcessed = header.processed != 0;
    header.version = tbgHeader::currentVersion;
}

Track::~Track()
{
    // Turns every juce::WeakReference to this track held elsewhere into null, which is how other
    // holders notice the track is gone.
    masterReference.clear();
}

//==============================================================================
int Track::readAudioFileHeader()
{
    // Cleared first, so a source that cannot be opened leaves rate and bit depth at 0 rather than
    // stale values.
    header.sampleRate = 0.0;
    header.bitsPerSample = 0;

    // Through the bounded path: a crafted header costs a moment and a small budget.
    const auto file = TamberonPaths::fileFromPath (filename);
    auto opened = TamberonSourceFile::open (file);

    if (opened.reader == nullptr)
    {
        opened.registerWarning (filename);
        return 0;
    }

    auto& reader = opened.reader;

    // The length the file holds, not the one its header may claim.
    const auto length = TamberonAudioFormats::boundedLength (*reader, TamberonPaths::sizeOf (file));

    header.sampleRate = reader->sampleRate;
    header.bitsPerSample = (juce::int32) reader->bitsPerSample;
    header.sampleFormat = TamberonAudioFormats::storesFloatSamples (*reader) ? tbgHeader::floatSamples
                                                                             : tbgHeader::integerSamples;
    header.lengthInSamples = length;
    // Samples per point is the length divided by 16384, clamped to int32. For example, 1,000,000
    // samples give 61, and any source under 16384 samples gives 0, which the check below catches.
    header.samplesPerPoint = (juce::int32) std::min<juce::int64> (length / waveformPoints,
                                                                    std::numeric_limits<juce::int32>::max());

    // A source too short to fill the overview is reported, and its rate, depth and length are
    // reset to 0, which marks the track as unusable.
    if (header.samplesPerPoint <= 0)
    {
        TamberonMessageBox::setMessage (filename, TamberonMessageBox::tooShortToAnalyse);
        header.bitsPerSample = 0;
        header.lengthInSamples = 0;
        header.sampleRate = 0.0;
        header.samplesPerPoint = 0;
        return 0;
    }

    // Metadata is taken only on success, so a failed read keeps whatever pairs the track already
    // held.
    metadata = reader->metadataValues;
    return (int) reader->numChannels;
}

//==============================================================================
void Track::allocateSignalMem (juce::int64 length)
{
    // At least one sample is allocated, so a zero or negative length still yields non-null,
    // zero-filled buffers.
    const auto samples = (size_t) std::max<juce::int64> (length, 1);

    originalSignal.free();
    originalSignal.allocate (samples, true);

    // A stem buffer that already exists keeps its earlier size and contents, even when length has
    // changed.
    for (auto& stem : stemSignals)
        if (stem == nullptr)
            stem.allocate (samples, true);
}

void Track::allocateWaveformMem()
{
    for (auto& overview : stemWaveforms)
    {
        // Existing stem overviews are zeroed. New ones come zero-filled from allocate.
        if (overview == nullptr)
            overview.allocate ((size_t) waveformPoints, true);
        else
            std::fill_n (overview.get(), (size_t) waveformPoints, 0.0f);
    }

    // These three are allocated together and only once. When they already exist they are neither
    // reallocated nor cleared.
    if (mixedWaveform == nullptr)
    {
        mixedWaveform.allocate ((size_t) waveformPoints, true);
        waveformDifference.allocate ((size_t) waveformPoints, true);
        originalWaveform.allocate ((size_t) waveformPoints, true);
    }
}

void Track::freeSignalMem()
{
    for (auto& stem : stemSignals)
        stem.free();

    originalSignal.free();
}

//==============================================================================
void Track::setProcessed (bool isNowProcessed) noexcept
{
    previousProcessed = header.processed != 0;
    header.processed = isNowProcessed ? 1 : 0;
}

void Track::restorePreviousStatus() noexcept
{
    header.processed = previousProcessed ? 1 : 0;
}

bool Track::setDrumType (DrumType type) noexcept
{
    const bool differs = header.drumType != (juce::int32) type;
    header.drumType = (juce::int32) type;
    return differs;
}

//==============================================================================
void Track::setKnobs (float focus, float fine, bool bypass) noexcept
{
    if (getAB())
    {
        if (focus != -1.0f)
            header.focusB = focus;
        if (fine != -1.0f)
            header.fineB = fine;
        header.bypassB = bypass ? 1.0f : 0.0f;
    }
    else
    {
        if (focus != -1.0f)
            header.focusA = focus;
        if (fine != -1.0f)
            header.fineA = fine;
        header.bypassA = bypass ? 1 : 0;
    }
}

void Track::getKnobs (float* focus, float* fine, bool* bypass) const noexcept
{
    const bool setB = getAB();

    if (focus != nullptr)
        *focus = setB ? header.focusB : header.focusA;
    if (fine != nullptr)
        *fine = setB ? header.fineB : header.fineA;
    if (bypass != nullptr)
        *bypass = setB ? header.bypassB != 0.0f : header.bypassA != 0;
}

bool Track::toggleAB() noexcept
{
    header.useSetB = header.useSetB == 0.0f ? 1.0f : 0.0f;
    return getAB();
}

//==============================================================================
void Track::loadWaveformData()
{
    takeOverviews (makeOverviews (isProcessed()));
}

Track::Overviews Track::makeOverviews (bool withStems) const
{
    Overviews made;
    const juce::int64 spp = header.samplesPerPoint;

    // With no samples per point or no original signal, made stays false, and takeOverviews then
    // ignores the result.
    if (spp <= 0 || originalSignal == nullptr)
        return made;

    made.original.allocate ((size_t) waveformPoints, true);

    if (made.original == nullptr)
        return made;

    if (withStems)
        for (int i = 0; i < numStemsInFile; ++i)
            if (stemSignals[i] != nullptr)
                made.stems[i].allocate ((size_t) waveformPoints, true);

    const float* original = originalSignal.get();

    auto takePoint = [&] (int point, juce::int64 sampleIndex)
    {
        made.original[point] = original[sampleIndex];

        for (int i = 0; i < numStemsInFile; ++i)
            if (made.stems[i] != nullptr)
                made.stems[i][point] = stemSignals[i][sampleIndex];
    };

    // Point 0 is sample 0 alone. Point k takes the loudest of samples (k-1)·spp+1 through k·spp.
    // With spp 61, point 1 covers 1..61 and point 16383 ends at 999363, which lies inside any
    // length of at least 16384·61.
    takePoint (0, 0);
    float peak = std::abs (original[0]);

    for (int k = 1; k < waveformPoints; ++k)
    {
        const auto first = (juce::int64) (k - 1) * spp + 1;
        const auto last = (juce::int64) k * spp;
        auto chosen = first;
        // Starting below every magnitude ensures that some sample is chosen even in silence.
        float largest = -1.0f;

        for (auto i = first; i <= last; ++i)
        {
            const auto magnitude = std::abs (original[i]);
            if (magnitude >= largest)   // the later sample wins a tie
            {
                largest = magnitude;
                chosen = i;
            }
        }

        takePoint (k, chosen);
        // The peak covers only the scanned samples. Samples past 16383·spp are never looked at.
        peak = std::max (peak, largest);
    }

    made.originalPeak = peak;
    made.made = true;
    return made;
}

void Track::takeOverviews (const Overviews& overviews)
{
    if (! overviews.made)
        return;

    if (originalWaveform == nullptr || stemWaveforms[0] == nullptr)
        allocateWaveformMem();

    std::copy_n (overviews.original.get(), (size_t) waveformPoints, originalWaveform.get());

    // Only stems that were made are copied. The other stem overviews keep their previous contents.
    for (int i = 0; i < numStemsInFile; ++i)
        if (overviews.stems[i] != nullptr)
            std::copy_n (overviews.stems[i].get(), (size_t) waveformPoints, stemWaveforms[i].get());

    header.originalPeak = overviews.originalPeak;
}

void Track::mixWaveformData()
{
    if (originalWaveform == nullptr || stemWaveforms[0] == nullptr || mixedWaveform == nullptr)
        allocateWaveformMem();

    float focus = 0.0f, fine = 0.0f;
    getKnobs (&focus, &fine, nullptr);

    // Stems 0 to 5 fill slots 0 to 5, and slot 6 holds the original's overview, giving the
    // seven-channel layout the mixing law expects.
    float* stemPointers[TbgFormat::processedChannels];
    for (int i = 0; i < numStemsInFile; ++i)
        stemPointers[i] = stemWaveforms[i].get();
    stemPointers[6] = originalWaveform.get();

    juce::AudioBuffer<float> stemViews[TbgFormat::processedChannels];
    juce::AudioBuffer<float>* stems[TbgFormat::processedChannels];

    for (int i = 0; i < TbgFormat::processedChannels; ++i)
    {
        // Each view refers to the overview's memory without copying it, so the law reads the
        // track's overviews directly.
        stemViews[i].setDataToReferTo (&stemPointers[i], 1, waveformPoints);
        stems[i] = &stemViews[i];
    }

    float* mixedPointer[1] = { mixedWaveform.get() };
    float* differencePointer[1] = { waveformDifference.get() };
    juce::AudioBuffer<float> mixed (mixedPointer, 1, waveformPoints);
    juce::AudioBuffer<float> difference (differencePointer, 1, waveformPoints);

    // The mixed overview is cleared before mixing, and bypass is passed as false whatever the
    // active set holds.
    mixed.clear();
    header.mixedPeak = TamberonMixingLaw::mixTamberonBuffers (&mixed, stems, &difference, 0, waveformPoints,
                                                              focus, fine, false);
}

//==============================================================================
juce::WeakReference<Track> Track::getCopyOfTrackWithData()
{
    // The copy gets the same record and metadata, so its previousProcessed starts from the
    // record's processed flag.
    auto* copy = new Track (filename, header, metadata);

    copy->originalSignal.swapWith (originalSignal);
    // All ten stem buffers are moved to the copy, but only the six file stems' overviews are
    // copied below.
    for (int i = 0; i < numStemBuffers; ++i)
        copy->stemSignals[i].swapWith (stemSignals[i]);

    // The copy's own buffers were empty, so this track's pointers are now null.
    originalSignal.free();
    for (auto& stem : stemSignals)
        stem.free();

    // The copy's overviews start zeroed. An overview this track lacks stays zero in the copy.
    copy->allocateWaveformMem();

    if (originalWaveform != nullptr)
        std::copy_n (originalWaveform.get(), (size_t) waveformPoints, copy->originalWaveform.get());

    for (int i = 0; i < numStemsInFile; ++i)
        if (stemWaveforms[i] != nullptr)
            std::copy_n (stemWaveforms[i].get(), (size_t) waveformPoints, copy->stemWaveforms[i].get());

    // The copy's mixed overview and mixedPeak come from its own active knob set. The returned weak
    // reference does not own the copy.
    copy->mixWaveformData();
    return copy;
}
