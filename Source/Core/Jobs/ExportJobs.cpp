#include "Jobs/ExportJobs.h"

#include "Model/Group.h"
#include "Formats/TamberonAudioFormats.h"
#include "Util/CheckedFileOutputStream.h"
#include "Util/SafeFileTransfer.h"
#include "Formats/TamberonCafAudioFormat.h"
#include "Model/TamberonFormatReader.h"
#include "Util/TamberonMixingLaw.h"
#include "Util/TamberonPaths.h"
#include "Util/TamberonWriteFailure.h"
#include "Model/Track.h"

#include <cmath>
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
            case ExportFormat::aiff: return std::make_unique<juce::AiffAudioFormat>();
            case ExportFormat::caf:  return std::make_unique<TamberonCafAudioFormat>();
            case ExportFormat::wav:  break;
        }

        return std::make_unique<juce::WavAudioFormat>();
    }

    /** Writes float samples through a writer. Integer formats get samples scaled by 2^(bits-1) and
        rounded, so a value k / 2^(bits-1) is written as exactly k (the framework's own conversion scales
        by 2^31 - 1, which moves such values by one step). */
    bool writeSamples (juce::AudioFormatWriter& writer, const float* samples, int numSamples)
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
                const double value = std::isnan (sample) ? 0.0
                                                         : juce::jlimit (-scale, highest, std::round (sample * scale));
                block[i] = (int) ((juce::uint32) (juce::int64) value << shift);
            }

            if (! writer.write (channels, n))
                return false;

            done += n;
        }

        return true;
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

    static constexpr int numChannels = 7;
    juce::AudioBuffer<float> stems[numChannels];
    juce::AudioBuffer<float> scratch, output;
    juce::AudioBuffer<float>* stemPointers[numChannels];
    float* channelPointers[numChannels];
};

//==============================================================================
ExportJob::ExportJob (const juce::File& targetFolder, juce::WeakReference<Group> groupToExport, int index, Mode runMode)
    : folder (targetFolder), group (groupToExport), trackIndex (index), mode (runMode)
{
}

ExportJob::~ExportJob() = default;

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

    for (int i = 0; i < g->getNumberOfTracks(); ++i)
        if (auto* track = g->getTrackAtIndex (i).get(); track != nullptr && ! track->isDeleted())
            indices.add (i);

    return indices;
}

juce::File ExportJob::getTargetFor (const Track& track) const
{
    return ExportNaming::getTargetFile (folder, track.getFilename(), track.getSourceChannels(), track.getChannel(),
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
        return file != juce::File() && SafeFileTransfer::isSameFile (file, target);
    };

    if (matches (g->getFilename()))
        return true;

    for (int i = 0; i < g->getNumberOfTracks(); ++i)
        if (auto* track = g->getTrackAtIndex (i).get(); track != nullptr && matches (track->getFilename()))
            return true;

    return false;
}

juce::Array<juce::File> ExportJob::getTargetFiles() const
{
    juce::Array<juce::File> targets;

    if (auto* g = group.get())
        for (auto index : getTrackIndices())
            targets.add (getTargetFor (*g->getTrackAtIndex (index)));

    return targets;
}

bool ExportJob::willExportOverwrite() const
{
    return ! getFilesToReplace().isEmpty();
}

juce::Array<juce::File> ExportJob::getFilesToReplace() const
{
    juce::Array<juce::File> existing;

    for (auto& target : getTargetFiles())
        if ((target.exists() || target.isSymbolicLink()) && ! isProtected (target))
            existing.addIfNotAlreadyThere (target);

    return existing;
}

void ExportJob::removeTargetFiles()
{
    for (auto& file : result.writtenFiles)
        if (file.existsAsFile() && ! file.isSymbolicLink() && ! isProtected (file))
            file.deleteFile();
}

void ExportJob::noteWritten (const juce::File& target)
{
    result.writtenFiles.addIfNotAlreadyThere (target);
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

    // The writers allocate and loop by these counts; a real count never exceeds the pairs present.
    juce::StringPairArray safe (metadata);
    const auto keys = safe.getAllKeys();

    for (auto& key : keys)
        for (auto* countKey : metadataCountKeys)
            if (key.equalsIgnoreCase (countKey))
                safe.set (key, juce::String (juce::jlimit (0, safe.size(), safe.getValue (key, {}).getIntValue())));

    return safe;
}

std::unique_ptr<juce::AudioFormatWriter> ExportJob::createWriter (juce::OutputStream* stream, const juce::File& target,
                                                                  double sampleRate, int bitsPerSample,
                                                                  const juce::StringPairArray& metadata)
{
    if (stream == nullptr || ! std::isfinite (sampleRate) || sampleRate < 1.0 || sampleRate > 1.0e6)
        return nullptr;

    const auto exportFormat = ExportNaming::getFormatForFileName (target.getFileName());
    auto format = makeFormat (exportFormat);
    const int rate = juce::roundToInt (sampleRate);

    if ((double) rate != sampleRate || ! format->getPossibleSampleRates().contains (rate)
        || ! format->getPossibleBitDepths().contains (bitsPerSample))
        return nullptr;

    return std::unique_ptr<juce::AudioFormatWriter> (
        format->createWriterFor (stream, sampleRate, 1, bitsPerSample, sanitiseMetadata (metadata, exportFormat), 0));
}

//==============================================================================
void ExportJob::run (const TamberonJobContext& context)
{
    result = {};
    auto* g = group.get();

    if (g == nullptr)
    {
        result.groupFileMissing = true;
        return;
    }

    const auto groupFile = g->getBackingFile();
    const auto groupPath = groupFile.getFullPathName();
    std::unique_ptr<TamberonFormatReader> reader;

    if (groupFile.existsAsFile())
    {
        auto stream = std::make_unique<juce::FileInputStream> (groupFile);

        if (stream->openedOk())
            reader = std::make_unique<TamberonFormatReader> (stream.release(), "TBG");
    }

    if (reader == nullptr || ! reader->isHeaderOK())
    {
        reportProblem (groupPath, mode == Mode::singleTrack ? " - Failed to create file." : " - Failed to open file.");
        result.groupFileMissing = true;
        return;
    }

    const auto indices = getTrackIndices();

    if (mode == Mode::singleTrack && indices.isEmpty())
    {
        result.failedTracks.add (trackIndex);   // no such track
        return;
    }

    juce::int64 longest = 0;

    for (auto index : indices)
        longest = juce::jmax (longest, g->getTrackAtIndex (index)->getLengthInSamples());

    Buffers buffers ((int) juce::jlimit<juce::int64> (1, chunkSize, longest));
    juce::int64 samplesDone = 0;

    for (int i = 0; i < indices.size(); ++i)
    {
        const auto outcome = exportTrack (indices[i], *reader, buffers, context, samplesDone);

        if (outcome == TrackOutcome::cancelled)
        {
            result.cancelled = true;
            break;
        }

        if (outcome == TrackOutcome::stopRun)
        {
            for (int j = i + 1; j < indices.size(); ++j)
                result.notReachedTracks.add (indices[j]);

            break;
        }
    }
}

ExportJob::TrackOutcome ExportJob::exportTrack (int index, TamberonFormatReader& reader, Buffers& buffers,
                                                const TamberonJobContext& context, juce::int64& samplesDone)
{
    auto* g = group.get();
    auto* track = g != nullptr ? g->getTrackAtIndex (index).get() : nullptr;

    // Tracks are visited until the first that cannot be created or read, in either mode.
    auto fail = [this, index] (bool endsRun, const juce::String& reason)
    {
        result.failedTracks.add (index);

        if (result.failureReason.isEmpty())
            result.failureReason = reason;

        return endsRun ? TrackOutcome::stopRun : TrackOutcome::failed;
    };

    if (track == nullptr)
        return fail (true, "the track is gone");

    const auto target = getTargetFor (*track);
    const auto targetPath = target.getFullPathName();

    if (isProtected (target))
    {
        reportProblem (targetPath, " - Source file of the group - Not overwritten.");
        result.skippedTracks.add (index);
        return TrackOutcome::skipped;
    }

    if (target.isDirectory())
    {
        reportProblem (targetPath, " - Failed to open file.");
        return fail (true, target.getFullPathName() + " is a folder");
    }

    // The file is written beside the target and renamed over it once complete: an existing target stays
    // as it was until then, and a failed or cancelled track leaves nothing of its own.
    if (target.exists() || target.isSymbolicLink())
        reportProblem (targetPath, " - File already exists - Overwritting.");

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    auto stream = std::make_unique<CheckedFileOutputStream> (temp.getFile(), 32768);

    if (! stream->openedOk())
    {
        reportProblem (targetPath, " - Failed to open file.");
        return fail (true, "a file cannot be created in " + folder.getFullPathName() + " ("
                               + stream->getSystemError() + ")");
    }

    // The writer owns the stream and writes its last bytes as it goes: whatever fails then is kept here.
    const auto streamFailure = stream->getFailureRecord();
    const auto* fileStream = stream.get();

    // The system's reason when the folder does not take the file (read-only, full, a size limit).
    auto writeError = [this, &temp] (const juce::String& systemError)
    {
        const auto reason = TamberonWriteFailure::reason (temp.getFile(), systemError);
        return "a file cannot be written in " + folder.getFullPathName() + (reason.isNotEmpty() ? " (" + reason + ")" : juce::String());
    };
    const double sampleRate = mode == Mode::singleTrack ? g->getSampleRate() : track->getSampleRate();
    auto writer = createWriter (stream.get(), target, sampleRate, track->getBitRate(), track->metadata);

    if (writer == nullptr)
    {
        reportProblem (targetPath, " - Cannot be written at the track's sample rate and bit depth.");
        return fail (false, target.getFileName() + " cannot be written at " + TamberonAudioFormats::sampleRateText (sampleRate)
                                + " and " + juce::String (track->getBitRate()) + " bits");
    }

    stream.release();   // the writer owns it now

    float focus = 0.0f, fine = 0.0f;
    bool bypass = false;
    track->getKnobs (&focus, &fine, &bypass);
    bypass = mode == Mode::wholeGroup && ! track->isProcessed();

    const juce::int64 length = track->getLengthInSamples();
    const int record = g->getRecordSlot (index);
    reader.selectTrack (record);

    // The record must hold at least the samples the track claims; reading past it would only yield zeros.
    if (length < 0 || ! juce::isPositiveAndBelow (record, reader.getNumRecords())
        || reader.getRecord (record).lengthInSamples < length)
    {
        reportProblem (targetPath, " - Failed to read samples.");
        return fail (true, "the group file does not hold the track's samples");
    }

    const int viewable = mode == Mode::wholeGroup ? g->getNumberOfViewableTracks() : 1;
    juce::int64 remaining = length;
    juce::int64 position = 0;
    const float* outputChannel = buffers.output.getReadPointer (0);

    while (remaining > 0)
    {
        const int n = (int) juce::jmin<juce::int64> (remaining, buffers.output.getNumSamples());

        if (! reader.readSamples (buffers.channelPointers, Buffers::numChannels, 0, position, n))
        {
            reportProblem (targetPath, " - Failed to read samples.");
            return fail (true, "the track's samples cannot be read from the group file");
        }

        buffers.output.clear (0, 0, n);
        TamberonMixingLaw::mixTamberonBuffers (&buffers.output, buffers.stemPointers, &buffers.scratch, 0, n,
                                               focus, fine, bypass);

        if (! writeSamples (*writer, outputChannel, n))
        {
            reportProblem (targetPath, " - Failed to write file.");
            return fail (true, writeError (fileStream->getSystemError()));
        }

        position += n;
        remaining -= n;
        samplesDone += n;

        if (mode == Mode::singleTrack)
            context.setProgress ((double) position / (double) length);
        else if (length > 0 && viewable > 0)
            context.setProgress ((double) samplesDone / ((double) length * (double) viewable));

        if (context.threadShouldExit())
            return TrackOutcome::cancelled;   // the partly written file goes with the temporary file
    }

    // Finishing the writer writes its header and closes the file, synced (flush() does it early where the
    // format can; not every writer offers it). The file counts as written only when every byte reached
    // it and the finished file reads back with all its samples.
    writer->flush();
    const auto systemError = fileStream->getSystemError();
    writer.reset();   // the stream goes with it: its last failure is known only by the record

    juce::String finishError;

    if (streamFailure->load())
        finishError = writeError (systemError);
    else if (! readsBackWith (temp.getFile(), length))
        finishError = target.getFileName() + " did not read back with all its samples";
    else if (! SafeFileTransfer::renameOver (temp.getFile(), target))
        finishError = target.getFullPathName() + " cannot be replaced";

    if (finishError.isNotEmpty())
    {
        reportProblem (targetPath, " - Failed to write file.");
        return fail (true, finishError);
    }

    noteWritten (target);
    return TrackOutcome::written;
}

bool ExportJob::readsBackWith (const juce::File& file, juce::int64 numSamples)
{
    juce::AudioFormatManager formats;
    TamberonAudioFormats::registerFormats (formats);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    return reader != nullptr && reader->numChannels == 1 && reader->lengthInSamples == numSamples;
}
