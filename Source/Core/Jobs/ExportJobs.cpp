#include "Jobs/ExportJobs.h"

#include "Model/Group.h"
#include "Formats/TamberonAudioFormats.h"
#include "Storage/CheckedFileOutputStream.h"
#include "Storage/FileReplacement.h"
#include "Storage/SafeFileTransfer.h"
#include "Util/TamberonSignalChecks.h"
#include "Util/TamberonText.h"
#include "Formats/TamberonAiffAudioFormat.h"
#include "Formats/TamberonCafAudioFormat.h"
#include "Model/TamberonFormatReader.h"
#include "Drums/TamberonMixingLaw.h"
#include "Util/TamberonPaths.h"
#include "Storage/TamberonWriteFailure.h"
#include "Model/Track.h"
#include "Storage/TamberonFileInputStream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>

namespace
{
    void reportProblem (const juce::String& path, const char* text)
    {
        std::cerr << path << text << std::endl;   // endl flushes
    }

    std::unique_ptr<juce::AudioFormat> makeFormat (ExportFormat format)
    {
        switch (format)
        {
            case ExportFormat::aiff: return std::make_unique<TamberonAiffAudioFormat>();
            case ExportFormat::caf:  return std::make_unique<TamberonCafAudioFormat>();
            case ExportFormat::wav:  break;
        }

        return std::make_unique<juce::WavAudioFormat>();
    }

    /** True when the format writes files of this rate (a whole number of hertz it lists). */
    bool takesSampleRate (ExportFormat format, double sampleRate)
    {
        if (! std::isfinite (sampleRate) || sampleRate < 1.0 || sampleRate > 1.0e6)
            return false;

        const int rate = juce::roundToInt (sampleRate);
        return (double) rate == sampleRate && makeFormat (format)->getPossibleSampleRates().contains (rate);
    }

    /** Writes float samples through a writer. Integer formats get samples scaled by 2^(bits-1) and
        rounded, so a value k / 2^(bits-1) is written as exactly k (the framework's own conversion scales
        by 2^31 - 1, which moves such values by one step); samples beyond full scale are limited to it
        and counted in limited. */
    bool writeSamples (juce::AudioFormatWriter& writer, const float* samples, int numSamples, juce::int64& limited)
    {
        if (writer.isFloatingPoint())
            return writer.writeFromFloatArrays (&samples, 1, numSamples);

        const int bits = juce::jlimit (8, 32, writer.getBitsPerSample());
        const double scale = std::ldexp (1.0, bits - 1);
        const double highest = scale - 1.0;
        const int shift = 32 - bits;
        int block[4096];
        const int* channels[2] = { block, nullptr };

        for (int done = 0; done < numSamples;)
        {
            const int n = juce::jmin (numSamples - done, (int) juce::numElementsInArray (block));

            for (int i = 0; i < n; ++i)
            {
                const double sample = samples[done + i];
                const double scaled = std::isnan (sample) ? 0.0 : std::round (sample * scale);
                const double value = juce::jlimit (-scale, highest, scaled);

                if (value != scaled)
                    ++limited;

                block[i] = (int) ((juce::uint32) (juce::int64) value << shift);
            }

            if (! writer.write (channels, n))
                return false;

            done += n;
        }

        return true;
    }

    /** True when the format's writer stores samples in this format: the framework's WAV writer stores 32
        bits as floats and nothing deeper; the AIFF and CAF writers take 32 bits as floats or as
        integers by their quality option, and the CAF writer 64-bit floats. */
    bool writerHolds (ExportFormat format, ExportJob::SampleFormat samples)
    {
        const bool wholeBytes = samples.bits >= 8 && samples.bits % 8 == 0;

        if (samples.isFloat)
            return samples.bits == 32 || (samples.bits == 64 && format == ExportFormat::caf);

        return wholeBytes && samples.bits <= (format == ExportFormat::wav ? 24 : 32);
    }

    const char* const metadataCountKeys[] = { "NumCuePoints", "NumCueLabels", "NumCueNotes", "NumCueRegions",
                                              "NumSampleLoops" };
}

//==============================================================================
struct ExportJob::Buffers
{
    explicit Buffers (int size)
    {
        for (auto& stem : stems)
            stem.setSize (1, size);

        scratch.setSize (1, size);
        output.setSize (1, size);

        for (int c = 0; c < numChannels; ++c)
        {
            stemPointers[c] = &stems[c];
            channelPointers[c] = stems[c].getWritePointer (0);
        }
    }

    static constexpr int numChannels = TbgFormat::processedChannels;
    juce::AudioBuffer<float> stems[numChannels];
    juce::AudioBuffer<float> scratch, output;
    juce::AudioBuffer<float>* stemPointers[numChannels];
    float* channelPointers[numChannels];
};

//==============================================================================
/** A track's file on its way: the temporary file beside its target and the writer on it. */
struct ExportJob::Output
{
    std::unique_ptr<FileReplacement> replacement;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    /** The stream the writer owns: whatever fails there is kept here once the writer is gone. */
    std::shared_ptr<std::atomic<bool>> streamFailure;
    std::shared_ptr<const juce::String> streamSystemError;
    const CheckedFileOutputStream* stream = nullptr;
    SampleFormat written;
    /** Samples beyond full scale limited to it (integer files only). */
    juce::int64 limited = 0;
};

/** A track's finished file, waiting for the commit, then committed. */
struct ExportJob::Finished
{
    int trackIndex = -1;
    juce::File target;
    std::unique_ptr<FileReplacement> replacement;
};

//==============================================================================
ExportJob::ExportJob (const juce::File& targetFolder, juce::WeakReference<Group> groupToExport, int index, Mode runMode)
    : folder (targetFolder), group (groupToExport), trackIndex (index), mode (runMode)
{
}

ExportJob::~ExportJob()
{
    // The run is final now: the earlier versions kept aside go.
    for (auto& file : finished)
        file->replacement->keepCommitted();
}

ExportTrackJob::ExportTrackJob (const juce::File& folder, juce::WeakReference<Group> group, int trackIndex)
    : ExportJob (folder, group, trackIndex, Mode::singleTrack)
{
}

ExportGroupJob::ExportGroupJob (const juce::File& folder, juce::WeakReference<Group> group)
    : ExportJob (folder, group, -1, Mode::wholeGroup)
{
}

//==============================================================================
juce::Array<int> ExportJob::getTrackIndices() const
{
    juce::Array<int> indices;
    auto* g = group.get();

    if (g == nullptr)
        return indices;

    if (mode == Mode::singleTrack)
    {
        if (g->getTrackAtIndex (trackIndex) != nullptr)
            indices.add (trackIndex);

        return indices;
    }

    const auto tracks = g->getTrackStates();

    for (int i = 0; i < (int) tracks.size(); ++i)
        if (tracks[(size_t) i].has_value() && ! tracks[(size_t) i]->isDeleted())
            indices.add (i);

    return indices;
}

std::map<int, juce::File> ExportJob::getTargets() const
{
    std::map<int, juce::File> byIndex;
    auto* g = group.get();

    if (g == nullptr)
        return byIndex;

    // The tracks a group export writes, and the job's own track: numbered names are given in list order.
    const auto tracks = g->getTrackStates();
    std::vector<ExportNaming::TrackName> names;
    std::vector<int> indices;

    for (int i = 0; i < (int) tracks.size(); ++i)
    {
        const auto& track = tracks[(size_t) i];

        if (track.has_value() && (! track->isDeleted() || (mode == Mode::singleTrack && i == trackIndex)))
        {
            names.push_back ({ track->filename, track->header.sourceChannels, track->header.channel, track->isProcessed() });
            indices.push_back (i);
        }
    }

    const auto fileNames = ExportNaming::getDistinctTargetFileNames (names);
    const auto exported = getTrackIndices();

    for (size_t k = 0; k < indices.size(); ++k)
        if (exported.contains (indices[k]))
            byIndex[indices[k]] = folder.getChildFile (fileNames[(int) k]);

    return byIndex;
}

juce::File ExportJob::getTargetFor (int index, const Group::TrackState& track) const
{
    if (const auto found = targets.find (index); found != targets.end())
        return found->second;

    return ExportNaming::getTargetFile (folder, track.filename, track.header.sourceChannels, track.header.channel,
                                        track.isProcessed());
}

bool ExportJob::isProtected (const juce::File& target) const
{
    auto* g = group.get();

    if (g == nullptr)
        return false;

    auto matches = [&target] (const juce::String& path)
    {
        const auto file = TamberonPaths::fileFromPath (path);
        return file != juce::File() && TamberonPaths::isSameFile (file, target);
    };

    if (matches (g->getFilename()))
        return true;

    for (auto& track : g->getTrackStates())
        if (track.has_value() && matches (track->filename))
            return true;

    return false;
}

juce::Array<juce::File> ExportJob::getTargetFiles() const
{
    juce::Array<juce::File> files;

    for (auto& [index, target] : getTargets())
        files.add (target);

    return files;
}

bool ExportJob::willExportOverwrite() const
{
    return ! getFilesToReplace().isEmpty();
}

juce::Array<juce::File> ExportJob::getFilesToReplace() const
{
    juce::Array<juce::File> existing;

    for (auto& target : getTargetFiles())
        if ((TamberonPaths::exists (target) || TamberonPaths::isLink (target)) && ! isProtected (target))
            existing.addIfNotAlreadyThere (target);

    return existing;
}

void ExportJob::removeTargetFiles()
{
    undoCommitted();
    finished.clear();
    result.writtenFiles.clear();
    result.depthChanges.clear();
    result.renamedTracks.clear();
    result.limitedSamples.clear();
}

//==============================================================================
juce::StringPairArray ExportJob::sanitiseMetadata (const juce::StringPairArray& metadata, ExportFormat format)
{
    // Pairs read from another format's file mean other things to this format's writer.
    const auto source = metadata.getValue ("MetaDataSource", {});

    if (source.isNotEmpty()
        && ((format == ExportFormat::wav && ! source.equalsIgnoreCase ("WAV"))
            || (format == ExportFormat::aiff && ! source.equalsIgnoreCase ("AIFF"))))
        return {};

    // The writers take texts as UTF-8: a byte of a source's text that is not UTF-8 is written as a
    // replacement character.
    juce::StringPairArray safe;

    for (int i = 0; i < metadata.size(); ++i)
        safe.set (TamberonText::forDisplay (metadata.getAllKeys()[i]), TamberonText::forDisplay (metadata.getAllValues()[i]));

    // The writers allocate and loop by these counts; a real count never exceeds the pairs present.
    const auto keys = safe.getAllKeys();

    for (auto& key : keys)
        for (auto* countKey : metadataCountKeys)
            if (key.equalsIgnoreCase (countKey))
                safe.set (key, juce::String (juce::jlimit (0, safe.size(), safe.getValue (key, {}).getIntValue())));

    return safe;
}

ExportJob::SampleFormat ExportJob::sourceSampleFormat (int bitsPerSample, int recordedFormat)
{
    if (recordedFormat == tbgHeader::floatSamples)
        return { bitsPerSample, true };

    if (recordedFormat == tbgHeader::integerSamples)
        return { bitsPerSample, false };

    return { bitsPerSample, bitsPerSample >= 32 };
}

ExportJob::SampleFormat ExportJob::chooseSampleFormat (ExportFormat format, SampleFormat source)
{
    // The depths each writer holds: floats of 32 bits everywhere and of 64 in CAF (AIFF-C "fl64" is
    // not read by the framework); integers of 8 to 32 bits in AIFF and CAF, of 8 to 24 in WAV (whose
    // 32-bit files are floats here).
    const bool has64BitFloats = format == ExportFormat::caf;
    const juce::Array<int> integerDepths = format == ExportFormat::wav ? juce::Array<int> { 8, 16, 24 }
                                                                        : juce::Array<int> { 8, 16, 24, 32 };

    if (source.bits <= 0)
        return { 24, false };

    if (source.isFloat)
        return { source.bits > 32 && has64BitFloats ? 64 : 32, true };

    for (auto depth : integerDepths)
        if (depth >= source.bits)
            return { depth, false };

    // Deeper integers than the format holds: floats keep every one of them.
    return { 32, true };
}

juce::String ExportJob::describe (SampleFormat samples)
{
    return juce::String (samples.bits) + "-bit " + (samples.isFloat ? "floats" : "integers");
}

std::unique_ptr<juce::AudioFormatWriter> ExportJob::createWriter (juce::OutputStream* stream, const juce::File& target,
                                                                  double sampleRate, SampleFormat samples,
                                                                  const juce::StringPairArray& metadata)
{
    const auto exportFormat = ExportNaming::getFormatForFileName (target.getFileName());

    if (stream == nullptr || ! takesSampleRate (exportFormat, sampleRate))
        return nullptr;

    if (! writerHolds (exportFormat, samples))
        return nullptr;

    auto format = makeFormat (exportFormat);
    const int quality = (samples.bits == 32 && ! samples.isFloat) ? TamberonCafAudioFormat::integerQualityOption : 0;
    static_assert (TamberonCafAudioFormat::integerQualityOption == TamberonAiffAudioFormat::integerQualityOption);

    return std::unique_ptr<juce::AudioFormatWriter> (
        format->createWriterFor (stream, sampleRate, 1, samples.bits, sanitiseMetadata (metadata, exportFormat), quality));
}

//==============================================================================
std::unique_ptr<TamberonFormatReader> ExportJob::openGroupReader()
{
    auto* g = group.get();
    const auto groupFile = g != nullptr ? g->getBackingFile() : juce::File();
    const auto groupPath = groupFile.getFullPathName();
    std::unique_ptr<TamberonFormatReader> reader;

    if (TamberonPaths::isFile (groupFile))
    {
        auto stream = std::make_unique<TamberonFileInputStream> (groupFile);

        if (stream->openedOk())
            reader = std::make_unique<TamberonFormatReader> (stream.release(), "TBG");
    }

    if (reader == nullptr || ! reader->isHeaderOK())
    {
        if (g != nullptr)
            reportProblem (groupPath, mode == Mode::singleTrack ? " - Failed to create file." : " - Failed to open file.");

        result.groupFileMissing = true;
        return nullptr;
    }

    return reader;
}

void ExportJob::run (const TamberonJobContext& context)
{
    result = {};
    finished.clear();
    auto reader = openGroupReader();

    if (reader == nullptr)
        return;

    auto* g = group.get();
    const auto indices = getTrackIndices();
    targets = getTargets();

    if (mode == Mode::singleTrack && indices.isEmpty())
    {
        result.failedTracks.add (trackIndex);   // no such track
        return;
    }

    juce::int64 longest = 0;

    for (auto index : indices)
        if (const auto track = g->getTrackState (index))
            longest = juce::jmax (longest, track->getLengthInSamples());

    Buffers buffers ((int) juce::jlimit<juce::int64> (1, chunkSize, longest));
    juce::int64 samplesDone = 0;
    auto outcome = TrackOutcome::written;

    // A track its format cannot take fails alone; any other failure stops the run.
    for (int i = 0; i < indices.size() && outcome != TrackOutcome::failed && outcome != TrackOutcome::cancelled; ++i)
        outcome = exportTrack (indices[i], *reader, buffers, context, samplesDone);

    result.cancelled = outcome == TrackOutcome::cancelled;

    // Nothing of a stopped run reaches the folder: its finished files go with their temporary names.
    if (outcome != TrackOutcome::cancelled && outcome != TrackOutcome::failed && commitPending())
        return;

    finished.clear();
    result.depthChanges.clear();
    result.renamedTracks.clear();
    result.limitedSamples.clear();

    if (! result.failedTracks.isEmpty())
        for (auto index : indices)
            if (! result.failedTracks.contains (index) && ! result.skippedTracks.contains (index)
                && ! result.unwritableTracks.contains (index))
                result.notReachedTracks.add (index);
}

ExportJob::TrackOutcome ExportJob::failTrack (int index, const juce::String& targetPath, const char* line,
                                              const juce::String& reason)
{
    if (line != nullptr)
        reportProblem (targetPath, line);

    result.failedTracks.add (index);

    if (result.failureReason.isEmpty())
        result.failureReason = reason;

    return TrackOutcome::failed;
}

ExportJob::TrackOutcome ExportJob::exportTrack (int index, TamberonFormatReader& reader, Buffers& buffers,
                                                const TamberonJobContext& context, juce::int64& samplesDone)
{
    // The track as it stands now, copied under the group lock: the knobs may turn meanwhile, and the
    // export writes what they said when its track began.
    auto* g = group.get();
    const auto track = g != nullptr ? g->getTrackState (index, true) : std::nullopt;

    if (! track.has_value())
        return failTrack (index, {}, nullptr, "the track is gone");

    const auto target = getTargetFor (index, *track);
    Output output;
    auto outcome = checkTarget (index, target);

    if (outcome == TrackOutcome::written)
        outcome = openOutput (index, *track, target, output, context);

    if (outcome == TrackOutcome::written)
        outcome = renderSamples (index, *track, target, reader, buffers, output, context, samplesDone);

    if (outcome == TrackOutcome::written)
        outcome = finishOutput (index, *track, target, output);

    if (outcome == TrackOutcome::written)
    {
        dropPendingFileFor (*output.replacement);
        auto done = std::make_unique<Finished>();
        done->trackIndex = index;
        done->target = target;
        done->replacement = std::move (output.replacement);
        finished.push_back (std::move (done));

        const auto source = sourceSampleFormat (track->header.bitsPerSample, track->header.sampleFormat);

        if (output.written != source)
            result.depthChanges.push_back ({ target, source.bits, output.written.bits, source.isFloat, output.written.isFloat });

        if (output.limited > 0)
            result.limitedSamples.push_back ({ target, output.limited });

        if (target.getFileName() != ExportNaming::getTargetFileName (track->filename, track->header.sourceChannels,
                                                                     track->header.channel, track->isProcessed()))
            result.renamedTracks.push_back ({ index, track->filename, target });
    }

    return outcome;
}

void ExportJob::dropPendingFileFor (const FileReplacement& replacement)
{
    // Two tracks of one name (sources of one name in different folders) share a target, and the later
    // one's file is what the folder gets: the earlier one's goes now, with its temporary name. The set
    // renamed into place then names every file once, so that after a kill between the renames the
    // next start can tell which new file reached its name and put the earlier one back.
    const auto& replaced = replacement.getResolvedTarget();
    auto sharesTarget = [&replaced] (const std::unique_ptr<Finished>& f) { return f->replacement->getResolvedTarget() == replaced; };

    for (auto& f : finished)
        if (sharesTarget (f))
        {
            result.depthChanges.erase (std::remove_if (result.depthChanges.begin(), result.depthChanges.end(),
                                                       [&f] (const ExportResult::DepthChange& d) { return d.target == f->target; }),
                                       result.depthChanges.end());
            result.limitedSamples.erase (std::remove_if (result.limitedSamples.begin(), result.limitedSamples.end(),
                                                         [&f] (const ExportResult::Limited& d) { return d.target == f->target; }),
                                         result.limitedSamples.end());
        }

    finished.erase (std::remove_if (finished.begin(), finished.end(), sharesTarget), finished.end());
}

ExportJob::TrackOutcome ExportJob::checkTarget (int index, const juce::File& target)
{
    const auto targetPath = target.getFullPathName();

    if (isProtected (target))
    {
        reportProblem (targetPath, " - Source file of the group - Not overwritten.");
        result.skippedTracks.add (index);
        return TrackOutcome::skipped;
    }

    if (TamberonPaths::isFolder (target))
        return failTrack (index, targetPath, " - Failed to open file.", targetPath + " is a folder");

    // An earlier track of this run with the same target counts as the file already there.
    const bool pendingHere = std::any_of (finished.begin(), finished.end(),
                                          [&target] (auto& f) { return f->target == target; });

    if (TamberonPaths::exists (target) || TamberonPaths::isLink (target) || pendingHere)
        reportProblem (targetPath, " - File already exists - Overwritting.");

    return TrackOutcome::written;
}

ExportJob::TrackOutcome ExportJob::openOutput (int index, const Group::TrackState& track, const juce::File& target, Output& output,
                                               const TamberonJobContext& context)
{
    const auto targetPath = target.getFullPathName();
    auto* g = group.get();
    const double sampleRate = mode == Mode::singleTrack ? g->getSampleRate() : track.header.sampleRate;
    const auto format = ExportNaming::getFormatForFileName (target.getFileName());

    if (! takesSampleRate (format, sampleRate))
    {
        reportProblem (targetPath, " - Cannot be written at the track's sample rate - Not written.");
        result.unwritableTracks.add (index);
        result.unwritableReasons.add (target.getFileName() + " cannot be written at "
                                      + TamberonAudioFormats::sampleRateText (sampleRate));
        return TrackOutcome::unwritable;
    }

    // A sample format the file format cannot hold is written in the nearest one it can.
    const auto samples = chooseSampleFormat (format, sourceSampleFormat (track.header.bitsPerSample, track.header.sampleFormat));

    if (context.threadShouldExit())
        return TrackOutcome::cancelled;

    output.replacement = std::make_unique<FileReplacement> (target);
    auto stream = output.replacement->createOutputStream (32768);

    if (stream == nullptr)
        return failTrack (index, targetPath, " - Failed to open file.",
                          "a file cannot be created in " + folder.getFullPathName() + " ("
                              + output.replacement->getSystemError() + ")");

    output.streamFailure = stream->getFailureRecord();
    output.streamSystemError = stream->getSystemErrorRecord();
    output.stream = stream.get();
    output.writer = createWriter (stream.get(), target, sampleRate, samples, track.metadata);

    if (output.writer == nullptr)
        return failTrack (index, targetPath, " - Cannot be written at the track's sample rate and bit depth.",
                          target.getFileName() + " cannot be written at " + TamberonAudioFormats::sampleRateText (sampleRate)
                              + " as " + describe (samples));

    stream.release();   // the writer owns it now
    output.written = samples;

    // A cancel that came while the writer was made (its metadata written) is answered before any sample.
    return context.threadShouldExit() ? TrackOutcome::cancelled : TrackOutcome::written;
}

ExportJob::TrackOutcome ExportJob::renderSamples (int index, const Group::TrackState& track, const juce::File& target,
                                                  TamberonFormatReader& reader, Buffers& buffers, Output& output,
                                                  const TamberonJobContext& context, juce::int64& samplesDone)
{
    auto* g = group.get();
    const auto targetPath = target.getFullPathName();

    const float focus = track.focus, fine = track.fine;
    const bool bypass = mode == Mode::wholeGroup && ! track.isProcessed();

    const juce::int64 length = track.getLengthInSamples();
    const int record = g->getRecordSlot (index);
    reader.selectTrack (record);

    // The record must hold at least the samples the track claims; reading past it would only yield zeros.
    if (length < 0 || ! juce::isPositiveAndBelow (record, reader.getNumRecords())
        || reader.getRecord (record).lengthInSamples < length)
        return failTrack (index, targetPath, " - Failed to read samples.", "the group file does not hold the track's samples");

    const int viewable = mode == Mode::wholeGroup ? g->getNumberOfViewableTracks() : 1;
    juce::int64 remaining = length;
    juce::int64 position = 0;
    const float* outputChannel = buffers.output.getReadPointer (0);

    bool sourceSilent = true, outputSilent = true;

    while (remaining > 0)
    {
        const int n = (int) juce::jmin<juce::int64> (remaining, buffers.output.getNumSamples());

        if (! reader.readSamples (buffers.channelPointers, Buffers::numChannels, 0, position, n))
            return failTrack (index, targetPath, " - Failed to read samples.", "the track's samples cannot be read from the group file");

        buffers.output.clear (0, 0, n);
        TamberonMixingLaw::mixTamberonBuffers (&buffers.output, buffers.stemPointers, &buffers.scratch, 0, n,
                                               focus, fine, bypass);

        // A mix that is not a number, or silent where the track is not, is never written (the writer
        // would turn it into silence): the track fails with its reason.
        if (const auto bad = TamberonSignalChecks::findUnusableSample (outputChannel, n); bad >= 0)
            return failTrack (index, targetPath, " - Samples that are not numbers - Not written.",
                              target.getFileName() + " was not written: the track's mix holds "
                                  + TamberonSignalChecks::describeUnusableSample (outputChannel[bad], position + bad, track.header.sampleRate));

        sourceSilent = sourceSilent && TamberonSignalChecks::isSilent (buffers.channelPointers[Buffers::numChannels - 1], n);
        outputSilent = outputSilent && TamberonSignalChecks::isSilent (outputChannel, n);

        if (! writeSamples (*output.writer, outputChannel, n, output.limited))
            return failTrack (index, targetPath, " - Failed to write file.", writeFailure (*output.replacement, output.stream->getSystemError()));

        position += n;
        remaining -= n;
        samplesDone += n;

        if (mode == Mode::singleTrack)
            context.setProgress ((double) position / (double) length);
        else if (length > 0 && viewable > 0)
            context.setProgress ((double) samplesDone / ((double) length * (double) viewable));

        if (context.threadShouldExit())
            return TrackOutcome::cancelled;   // the partly written file goes with its temporary name
    }

    if (outputSilent && ! sourceSilent)
        return failTrack (index, targetPath, " - Silent where the track is not - Not written.",
                          target.getFileName() + " was not written: the track's mix is silent where the track is not");

    return TrackOutcome::written;
}

ExportJob::TrackOutcome ExportJob::finishOutput (int index, const Group::TrackState& track, const juce::File& target, Output& output)
{
    // Finishing the writer writes its header and closes its stream (flush() does it early where the
    // format can; not every writer offers it). The file counts as written only when every byte reached
    // it and the finished file reads back with all its samples, through the descriptor that wrote it.
    output.writer->flush();
    output.writer.reset();   // the stream goes with it: its last failure (its sync) is known only by the records
    output.stream = nullptr;
    const auto systemError = *output.streamSystemError;

    juce::String problem;

    if (output.streamFailure->load())
        problem = writeFailure (*output.replacement, systemError);
    else if (! readsBackWith (output.replacement->getDescriptorFile(), track.getLengthInSamples()))
        problem = target.getFileName() + " did not read back with all its samples";

    if (problem.isNotEmpty())
        return failTrack (index, target.getFullPathName(), " - Failed to write file.", problem);

    return TrackOutcome::written;
}

juce::String ExportJob::writeFailure (const FileReplacement& file, const juce::String& systemError) const
{
    // The system's reason when the folder does not take the file (read-only, full, a size limit).
    const auto reason = TamberonWriteFailure::reason (file.getDescriptorFile(), systemError);
    return "a file cannot be written in " + folder.getFullPathName() + (reason.isNotEmpty() ? " (" + reason + ")" : juce::String());
}

//==============================================================================
juce::String ExportJob::recordSet (LeftoverRecords::SetDirection direction)
{
    juce::Array<juce::var> members;

    for (auto& file : finished)
        if (auto member = file->replacement->describeForSet(); member.isObject())
            members.add (member);

    return LeftoverRecords::addSet ("An export into " + folder.getFullPathName(), members, direction);
}

bool ExportJob::commitPending()
{
    // The renames are recorded as one set before the first: a kill between them leaves a record by
    // which the next start puts the folder back as it was.
    errno = 0;
    const auto setRecord = recordSet (LeftoverRecords::SetDirection::allOrNone);
    const int recordError = errno;

    // Without that record a kill between the renames would leave the folder half old, half new:
    // nothing is renamed.
    if (finished.size() > 1 && setRecord.isEmpty())
    {
        auto& first = *finished.front();
        reportProblem (first.target.getFullPathName(), " - Failed to write file.");
        result.failedTracks.add (first.trackIndex);
        result.failureReason = "the record of the files in flight could not be written in "
                               + LeftoverRecords::getRecordsFolder (TamberonPaths::getScratchFolder()).getFullPathName()
                               + (recordError != 0 ? " (" + juce::String (std::strerror (recordError)) + ")" : juce::String());
        return false;
    }

    for (auto& file : finished)
    {
        if (! file->replacement->commit (true))
        {
            reportProblem (file->target.getFullPathName(), " - Failed to write file.");
            result.failedTracks.add (file->trackIndex);
            result.failureReason = file->replacement->getStatus().getErrorMessage();
            undoCommitted();
            result.writtenFiles.clear();
            LeftoverRecords::remove (setRecord);
            return false;
        }

        result.writtenFiles.addIfNotAlreadyThere (file->target);
    }

    LeftoverRecords::remove (setRecord);
    return true;
}

void ExportJob::undoCommitted()
{
    // Undone as one set too: a kill halfway leaves the rest for the next start to put back.
    const auto setRecord = std::any_of (finished.begin(), finished.end(), [] (auto& f) { return f->replacement->isCommitted(); })
                               ? recordSet (LeftoverRecords::SetDirection::backOnly) : juce::String();

    for (auto file = finished.rbegin(); file != finished.rend(); ++file)
        if ((*file)->replacement->isCommitted() && ! (*file)->replacement->undo())
            result.notRestoredFiles.addIfNotAlreadyThere ((*file)->target);

    LeftoverRecords::remove (setRecord);
}

bool ExportJob::readsBackWith (const juce::File& file, juce::int64 numSamples)
{
    juce::AudioFormatManager formats;
    TamberonAudioFormats::registerFormats (formats);
    // Known by its content: the file may be named by its descriptor, without the target's extension.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::make_unique<TamberonFileInputStream> (file)));

    return reader != nullptr && reader->numChannels == 1 && reader->lengthInSamples == numSamples;
}
