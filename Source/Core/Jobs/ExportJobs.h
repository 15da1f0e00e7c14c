#pragma once

#include "Jobs/ExportNaming.h"
#include "Jobs/TamberonJob.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <memory>

class Group;
class Track;
class TamberonFormatReader;

/** What an export run did, for the caller's one alert. */
struct ExportResult
{
    /** List indices of the tracks whose file could not be written completely (no file is left for them). */
    juce::Array<int> failedTracks;
    /** List indices of the tracks the run did not reach because it stopped at a failure. */
    juce::Array<int> notReachedTracks;
    /** Why the first failed track failed, with the system's error where there is one ("Permission
        denied", "No space left on device", "cannot be written at 22050 Hz and 12 bits"). */
    juce::String failureReason;
    /** List indices of the tracks whose target is a source file of the group (or its group file):
        nothing was written for them, the file there already is the unprocessed original. */
    juce::Array<int> skippedTracks;
    /** The targets this run created or replaced, in the order written. */
    juce::Array<juce::File> writtenFiles;
    /** The group's backing file could not be opened: nothing was exported. */
    bool groupFileMissing = false;
    /** The user cancelled; the run ended after the chunk it was writing. */
    bool cancelled = false;

    bool succeeded() const noexcept { return failedTracks.isEmpty() && ! groupFileMissing && ! cancelled; }
};

/** Renders tracks of a group into mono audio files in one folder: the samples are read from the group's
    backing file, mixed by the stem mixing law at each track's active knob set and written in chunks of
    chunkSize samples in the format the target's name picks, at the track's bit depth and with its
    metadata. Lines about problems go to standard error.

    Use: construct; willExportOverwrite() (ask the user when true); run(); when the run was cancelled,
    removeTargetFiles(). The job never changes the group, its tracks or its file. */
class ExportJob : public TamberonJob
{
public:
    static constexpr int chunkSize = 2097152;

    ~ExportJob() override;

    /** True when a file or folder already exists at one of the job's targets. Targets that are the
        group's own source files are left out (they are never written). */
    bool willExportOverwrite() const;

    /** The existing files the run would replace (what willExportOverwrite found), in track order. */
    juce::Array<juce::File> getFilesToReplace() const;

    /** Deletes the regular files that the last run created or replaced; nothing else. */
    void removeTargetFiles();

    /** The targets of the tracks the job exports, in track order (the skipped ones included). */
    juce::Array<juce::File> getTargetFiles() const;

    const ExportResult& getResult() const noexcept  { return result; }

    void run (const TamberonJobContext& context) override;

    /** The mono writer for a target: format by its name, the given rate and bit depth, the metadata
        (made safe for the format first). Null when the format cannot write that rate or depth; the
        stream is then still the caller's. */
    static std::unique_ptr<juce::AudioFormatWriter> createWriter (juce::OutputStream* stream, const juce::File& target,
                                                                  double sampleRate, int bitsPerSample,
                                                                  const juce::StringPairArray& metadata);

    /** The metadata a writer of the format may be given: pairs tagged as coming from another format are
        dropped, and the counts the writers loop over are limited by the number of pairs present. */
    static juce::StringPairArray sanitiseMetadata (const juce::StringPairArray& metadata, ExportFormat format);

protected:
    enum class Mode
    {
        singleTrack,   // the group's rate, bypass off
        wholeGroup     // each track's rate, bypass on for unprocessed tracks, the run ends at a failure
    };

    ExportJob (const juce::File& folder, juce::WeakReference<Group> group, int trackIndex, Mode mode);

private:
    struct Buffers;
    enum class TrackOutcome { written, skipped, failed, stopRun, cancelled };

    juce::Array<int> getTrackIndices() const;
    juce::File getTargetFor (const Track& track) const;
    bool isProtected (const juce::File& target) const;
    TrackOutcome exportTrack (int trackIndex, TamberonFormatReader& reader, Buffers& buffers,
                              const TamberonJobContext& context, juce::int64& samplesDone);
    void noteWritten (const juce::File& target);
    /** True when the file opens as a mono audio file of numSamples samples. */
    static bool readsBackWith (const juce::File& file, juce::int64 numSamples);

    const juce::File folder;
    juce::WeakReference<Group> group;
    const int trackIndex;
    const Mode mode;
    ExportResult result;
};

/** Exports one track (list index, deleted tracks counted) at the group's sample rate, bypass off. */
class ExportTrackJob : public ExportJob
{
public:
    ExportTrackJob (const juce::File& folder, juce::WeakReference<Group> group, int trackIndex);
};

/** Exports every track of a group that is not marked deleted, each at its own rate; unprocessed tracks
    are written as their original. The run ends at the first track that cannot be created or read. */
class ExportGroupJob : public ExportJob
{
public:
    ExportGroupJob (const juce::File& folder, juce::WeakReference<Group> group);
};
