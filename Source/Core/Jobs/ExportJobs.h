#pragma once

#include "Jobs/ExportNaming.h"
#include "Jobs/TamberonJob.h"
#include "Storage/LeftoverRecords.h"
#include "Model/Group.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <vector>

class FileReplacement;
class TamberonFormatReader;

/** What an export run did, for the caller's one alert. */
struct ExportResult
{
    /** List indices of the tracks whose file could not be written completely: the run stopped there. */
    juce::Array<int> failedTracks;
    /** List indices of the other tracks that got no file because the run stopped at a failure: those it
        did not reach and those whose finished file was dropped with the run. */
    juce::Array<int> notReachedTracks;
    /** Why the first failed track failed, with the system's error where there is one ("Permission
        denied", "No space left on device", "cannot be written at 22050 Hz and 12 bits"). */
    juce::String failureReason;
    /** List indices of the tracks whose target is a source file of the group (or its group file):
        nothing was written for them, the file there already is the unprocessed original. */
    juce::Array<int> skippedTracks;
    /** List indices of the tracks whose format takes no file of their sample rate: each got no file,
        the run went on with the others; the reasons in the same order ("Kick.wav cannot be written at
        50 kHz"). */
    juce::Array<int> unwritableTracks;
    juce::StringArray unwritableReasons;

    /** A file written in another sample format than its track's source (another depth, or floats for
        integers), since its file format cannot hold that one. */
    struct DepthChange
    {
        juce::File target;
        int trackBits = 0;
        int writtenBits = 0;
        bool trackFloat = false;
        bool writtenFloat = false;
    };

    /** The files of this run written in another sample format than their track's, in the order written
        (only when the run's files reached the folder). */
    std::vector<DepthChange> depthChanges;

    /** A file written as integers whose track's mix went beyond full scale: those samples were limited
        to it. */
    struct Limited
    {
        juce::File target;
        juce::int64 samples = 0;
    };

    /** The files of this run with limited samples, in the order written. */
    std::vector<Limited> limitedSamples;

    /** A track written under a numbered name, since an earlier track of the run has its file name
        (sources of one name in different folders, or one file imported twice). */
    struct Renamed
    {
        int trackIndex = -1;
        juce::String sourcePath;
        juce::File target;
    };

    /** The tracks of this run written under a numbered name, in track order. */
    std::vector<Renamed> renamedTracks;

    /** The targets this run created or replaced, in the order written. */
    juce::Array<juce::File> writtenFiles;
    /** Files that a failed run, or removeTargetFiles(), could not put back as they were before the run
        (normally none). */
    juce::Array<juce::File> notRestoredFiles;
    /** The group's backing file could not be opened: nothing was exported. */
    bool groupFileMissing = false;
    /** The user cancelled; the run ended after the chunk it was writing. */
    bool cancelled = false;

    bool succeeded() const noexcept
    {
        return failedTracks.isEmpty() && unwritableTracks.isEmpty() && ! groupFileMissing && ! cancelled;
    }
};

/** Renders tracks of a group into mono audio files in one folder: the samples are read from the group's
    backing file, mixed by the stem mixing law at each track's active knob set and written in chunks of
    chunkSize samples in the format the target's name picks, in the sample format of the track's source
    where that format holds it (else in the nearest one it holds, see chooseSampleFormat) and with its
    metadata. A track whose
    format takes no file of its sample rate gets no file and the others are written. Lines about
    problems go to standard error.

    The folder changes all at once or not at all: every track is written into a temporary file beside
    its target (FileReplacement), and only when every track is written and read back are they renamed
    over their targets, one after another, the earlier versions kept aside. A run that is cancelled or
    fails at any point leaves the folder as it was before the run: new files are removed, replaced files
    come back. The earlier versions stay aside until the job is destroyed, so that removeTargetFiles()
    can still undo a finished run. The renames, and such an undo, are recorded as one set
    (LeftoverRecords::addSet): after a kill between them, the next start puts the folder back as it was
    (or keeps the new files when every one had reached its name) and says so.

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

    /** Puts the folder back as it was before the last run: the files it created go, the files it
        replaced get their earlier versions back (as long as they still hold what the run wrote).
        Files that cannot be put back are named in the result. */
    void removeTargetFiles();

    /** The targets of the tracks the job exports, in track order (the skipped ones included). */
    juce::Array<juce::File> getTargetFiles() const;

    const ExportResult& getResult() const noexcept  { return result; }

    void run (const TamberonJobContext& context) override;

    /** How a file's samples are stored: depth, and floats or integers. */
    struct SampleFormat
    {
        int bits = 0;
        bool isFloat = false;

        bool operator== (const SampleFormat& other) const noexcept   { return bits == other.bits && isFloat == other.isFloat; }
        bool operator!= (const SampleFormat& other) const noexcept   { return ! operator== (other); }
    };

    /** The mono writer for a target: format by its name, the given rate and sample format, the metadata
        (made safe for the format first). Null when the format cannot write that rate or sample format;
        the stream is then still the caller's. */
    static std::unique_ptr<juce::AudioFormatWriter> createWriter (juce::OutputStream* stream, const juce::File& target,
                                                                  double sampleRate, SampleFormat samples,
                                                                  const juce::StringPairArray& metadata);

    /** The sample format of a track's source (tbgHeader::sampleFormat and bitsPerSample): a source
        whose kind is not recorded (a group file from before it was) counts as floats at 32 bits and
        more, as integers below. */
    static SampleFormat sourceSampleFormat (int bitsPerSample, int recordedFormat);

    /** The sample format a track of the source's format is written in: the source's own where the file
        format holds it. Floats stay floats (at 32 bits where the format has no 64-bit floats: WAV and AIFF), so that no
        sample beyond full scale is ever cut. Integers go to the nearest deeper depth the format holds
        (a 20-bit track as 24 bits; 32-bit integers as 32-bit floats in WAV, which holds no 32-bit
        integers here). A track of no known depth is written as 24-bit integers. */
    static SampleFormat chooseSampleFormat (ExportFormat format, SampleFormat source);

    /** "24-bit integers", "32-bit floats". */
    static juce::String describe (SampleFormat samples);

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
    struct Output;
    enum class TrackOutcome { written, skipped, unwritable, failed, cancelled };

    juce::Array<int> getTrackIndices() const;
    /** The target of each track the job exports, by list index: the names a group export gives, no two
        alike (ExportNaming::getDistinctTargetFileNames), whether the job exports the group or one track
        of it, so that a track's file has the same name either way. */
    std::map<int, juce::File> getTargets() const;
    /** The target of a track that getTargets() named (by its rule alone for any other). */
    juce::File getTargetFor (int index, const Group::TrackState& track) const;
    bool isProtected (const juce::File& target) const;
    /** The reader of the group's backing file; null (and the run marked) when it cannot be read. */
    std::unique_ptr<TamberonFormatReader> openGroupReader();

    /** One track, in stages: its target checked, its temporary file and writer opened, its samples
        rendered, and the finished file read back. The file waits in pending for the commit. */
    TrackOutcome exportTrack (int trackIndex, TamberonFormatReader& reader, Buffers& buffers,
                              const TamberonJobContext& context, juce::int64& samplesDone);
    /** Skipped (a source file of the group), failed (a folder in the way), or written (go on). */
    TrackOutcome checkTarget (int trackIndex, const juce::File& target);
    /** The temporary file beside target and a writer on it in the sample format chooseSampleFormat gives;
        unwritable (before any file is made) when the format takes no file of the track's rate, failed
        when the file or the writer cannot be made, cancelled when the user asked before or while the
        writer was made. */
    TrackOutcome openOutput (int trackIndex, const Group::TrackState& track, const juce::File& target, Output& output,
                             const TamberonJobContext& context);
    /** Reads, mixes and writes the track's samples chunk by chunk; cancelled between chunks. */
    TrackOutcome renderSamples (int trackIndex, const Group::TrackState& track, const juce::File& target, TamberonFormatReader& reader,
                                Buffers& buffers, Output& output, const TamberonJobContext& context,
                                juce::int64& samplesDone);
    /** Completes the file and checks that every byte reached it and that it reads back whole. */
    TrackOutcome finishOutput (int trackIndex, const Group::TrackState& track, const juce::File& target, Output& output);

    /** Drops the finished file of an earlier track that goes where replacement's file goes: the later
        track's file replaces it, and the set renamed into place holds each file once. */
    void dropPendingFileFor (const FileReplacement& replacement);
    /** Renames every finished file over its target, keeping the earlier versions aside; a failure puts
        back what was already renamed. True when every target holds its new file. */
    bool commitPending();
    /** Undoes committed replacements, the last first; files that cannot be put back are noted. */
    void undoCommitted();
    /** Records the finished files as one set of replacements (LeftoverRecords::addSet); the record's
        name, empty when none could be written. */
    juce::String recordSet (LeftoverRecords::SetDirection direction);

    /** Notes the track's failure: line (when given) on standard error after the target's path, and the
        reason for the report when it is the first. */
    TrackOutcome failTrack (int trackIndex, const juce::String& targetPath, const char* line, const juce::String& reason);
    /** "a file cannot be written in <folder> (<the system's reason>)". */
    juce::String writeFailure (const FileReplacement& file, const juce::String& systemError) const;
    /** True when the file opens as a mono audio file of numSamples samples. */
    static bool readsBackWith (const juce::File& file, juce::int64 numSamples);

    const juce::File folder;
    juce::WeakReference<Group> group;
    const int trackIndex;
    const Mode mode;
    ExportResult result;

    /** The targets of the run, taken when it begins. */
    std::map<int, juce::File> targets;

    struct Finished;
    /** The finished files of the run, in track order: waiting for the commit, then committed. */
    std::vector<std::unique_ptr<Finished>> finished;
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
