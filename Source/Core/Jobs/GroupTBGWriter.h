#pragma once

#include "Model/Group.h"
#include "Jobs/TamberonJob.h"
#include "Jobs/TrackBlockWrite.h"
#include "Model/Track.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <memory>

/** Brings the audio of one newly added track into its group: reads the track's source audio file,
    checks its sample rate and duration, builds the track's waveform overview and writes the track's
    block, its overview and a fresh tail into the group's backing file.

    The track must already be in the group's list with its source path and channel set. The outcome
    is the track's loaded flag: set only when block, overview and tail are all in the group file.
    Problems are registered with TamberonMessageBox. A failed or cancelled run leaves the group file
    as it was (a failed write puts the previous tail back) and the track not loaded.

    Runs on whatever thread calls run(); GroupTBGWriterWindow runs it behind a progress window. */
class GroupTBGWriter : public TamberonJob
{
public:
    GroupTBGWriter (juce::WeakReference<Group> group, juce::WeakReference<Track> track, bool readFromAudioFile);
    ~GroupTBGWriter() override;

    void run (const TamberonJobContext& context) override;

    /** When the run could not write the group file: the sentence that tells the user which group file
        and why ("The group file ... could not be written (No space left on device); ... was not
        imported."); empty otherwise. The audio file itself was fine, so it is not reported. */
    const juce::String& getWriteFailure() const noexcept  { return writeFailure; }

    /** What the user should know of a track that was imported: the source's metadata had to be cut
        ("/rec/Kick.wav: metadata cut: ..."); empty otherwise. */
    const juce::String& getNote() const noexcept  { return note; }

    /** Reads the source file's channel into the track's original signal; true when the whole
        signal was read. Progress runs from 0 to 0.5; cancellation is checked after every block. */
    bool readAudioFile (const TamberonJobContext& context);

    /** The source is read in blocks of this many samples; cancellation is checked after each. */
    static constexpr int readBlockSize = 16384;
    /** Frames a compressed source's buffer starts with; it grows as the data comes. */
    static constexpr juce::int64 initialCompressedCapacity = 1 << 20;
    /** Frames of zeros after the last sound of a compressed source whose stream has been read to its
        end, beyond which the rest is taken to be the zeros a reader gives past the end of its data. */
    static constexpr juce::int64 maxDecoderLag = 1 << 18;

    /** Samples are written to the group file in chunks of at most this many. */
    static constexpr juce::int64 writeChunkSize = TrackBlockWrite::chunkSize;

    /** The sentence of getWriteFailure for a group whose file could not take a track's block. */
    static juce::String writeFailureText (const Group& group, const juce::String& audioPath);

    /** The duration in seconds cut to hundredths, as the warnings show it. */
    static double durationInHundredths (juce::int64 lengthInSamples, double sampleRate);

private:
    // The read, stage by stage.
    std::unique_ptr<juce::AudioFormatReader> openSource (const juce::String& path);
    static bool isUsableSource (Group& group, Track& track, juce::AudioFormatReader& reader, const juce::String& path);
    static juce::int64 sourceLength (juce::AudioFormatReader& reader, const juce::File& file);
    static void warnAboutDuration (const juce::String& path, juce::int64 length, double rate);
    static bool readOriginal (juce::AudioFormatReader& reader, Track& track, juce::int64& length,
                              const TamberonJobContext& context);

    bool writeToGroupFile (Group& group, Track& track, const TamberonJobContext& context);

    juce::WeakReference<Group> group;
    juce::WeakReference<Track> track;
    bool readFromAudioFile;
    juce::String writeFailure;
    juce::String note;

    JUCE_DECLARE_NON_COPYABLE (GroupTBGWriter)
};
