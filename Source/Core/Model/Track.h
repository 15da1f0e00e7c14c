#pragma once

#include "Model/TamberonTbgHeader.h"
#include "Drums/DrumType.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>

/** One microphone signal of a group: a mono source file, or the left or right channel of a source
    file with two or more channels.

    Holds the source path, the per-track record stored in the group file (header), the source file's
    metadata, the sample buffers of the original and of the analysis stems, the 16384-point overviews
    and two knob sets A and B. A Group owns its tracks; everyone else refers to a track through a
    juce::WeakReference<Track> and must expect it to vanish. The track does no file input or output
    beyond reading its source file's header. */
class Track : public juce::ChangeBroadcaster
{
public:
    static constexpr int numStemBuffers = 10;
    static constexpr int numStemsInFile = 6;   // stems 0..4 and the residual
    static constexpr int waveformPoints = TbgFormat::waveformPoints;

    /** A new track for channel (1 or 2) of a source file; with readHeader the source file's header is
        read (readAudioFileHeader) and sourceChannels set from it. */
    Track (const juce::String& path, int channel, bool readHeader);
    /** A track from a record and metadata read from a group file. */
    Track (const juce::String& path, const tbgHeader& header, const juce::StringPairArray& metadata);
    virtual ~Track();

    /** Reads the source file's rate, bit depth, length and metadata into the record. Returns the
        source's channel count, 0 on any failure (registered with the warning registry). */
    int readAudioFileHeader();

    const juce::String& getFilename() const noexcept   { return filename; }

    /** Frees and reallocates the original for length samples; allocates every stem buffer that is
        still null (existing stem buffers stay untouched). Buffers are zero-filled. */
    void allocateSignalMem (juce::int64 length);
    /** Allocates the ten stem overviews; the original's, the mixed overview and the difference only
        when the mixed overview is still null. */
    void allocateWaveformMem();
    /** Frees the ten stem buffers and the original (the overviews stay). */
    void freeSignalMem();

    bool isLoaded() const noexcept                 { return loaded; }
    void setLoaded (bool shouldBeLoaded) noexcept  { loaded = shouldBeLoaded; }

    bool isProcessed() const noexcept              { return header.processed != 0; }
    /** Remembers the current value for restorePreviousStatus, then stores the new one. */
    void setProcessed (bool isNowProcessed) noexcept;
    void restorePreviousStatus() noexcept;

    bool isDeleted() const noexcept                { return header.deleted != 0; }
    void setDeleted (bool isNowDeleted) noexcept   { header.deleted = isNowDeleted ? 1 : 0; }

    /** Stores the type; true when it differed from the stored one. */
    bool setDrumType (DrumType type) noexcept;
    DrumType getDrumType() const noexcept          { return (DrumType) header.drumType; }
    void setMicType (MicType type) noexcept        { header.micType = type; }
    MicType getMicType() const noexcept            { return header.micType; }

    juce::int64 getLengthInSamples() const noexcept { return header.lengthInSamples; }
    double getSampleRate() const noexcept          { return header.sampleRate; }
    int getBitRate() const noexcept                { return header.bitsPerSample; }
    /** 1 for a mono source or the first channel, 2 for the second channel. */
    int getChannel() const noexcept                { return header.channel; }
    int getSourceChannels() const noexcept         { return header.sourceChannels; }

    /** Writes the active knob set; a focus or fine of exactly -1.0 leaves that knob unchanged. */
    void setKnobs (float focus, float fine, bool bypass) noexcept;
    /** Reads the active knob set. */
    void getKnobs (float* focus, float* fine, bool* bypass) const noexcept;
    /** Switches between sets A and B; true when set B is now active. */
    bool toggleAB() noexcept;
    /** True when set B is active. */
    bool getAB() const noexcept                    { return header.useSetB != 0.0f; }

    /** Builds the overviews from the signals: point k is the sample of largest magnitude among samples
        (k-1) spp + 1 .. k spp (the later one on ties); a processed track's stem overviews take the
        stems' values at the same sample indices. Sets originalPeak. The same as
        takeOverviews (makeOverviews (isProcessed())). */
    void loadWaveformData();

    /** Overviews made from the signals, apart from the track's own (see loadWaveformData). */
    struct Overviews
    {
        juce::HeapBlock<float> original;
        /** Null for a stem that was not made (a track taken as unprocessed, a missing stem signal). */
        juce::HeapBlock<float> stems[numStemsInFile];
        float originalPeak = 0.0f;
        /** False when the track has no signal or too few samples: taking them changes nothing. */
        bool made = false;
    };
    /** Makes the overviews from the signals (with the stems' when withStems) without changing the
        track: the long part of loadWaveformData, which a job does without the group lock. */
    Overviews makeOverviews (bool withStems) const;
    /** Copies made overviews into the track's and sets originalPeak: short, so it is done under the
        group lock while the wave viewer may read the overviews. */
    void takeOverviews (const Overviews& overviews);
    /** Builds the knob-mixed overview from the overviews with the active knob set (the stem mixing law
        without its bypass) and sets mixedPeak. */
    void mixWaveformData();

    float* getWaveformData() const noexcept        { return originalWaveform.get(); }
    float* getMixedWaveformData() const noexcept   { return mixedWaveform.get(); }
    float getMaximumForOriginalSignal() const noexcept { return header.originalPeak; }

    /** A new track that takes over this track's signals (this track's signal pointers become null),
        with copies of its overviews and record. The caller takes ownership. */
    juce::WeakReference<Track> getCopyOfTrackWithData();

    //==============================================================================
    /** The original signal, lengthInSamples samples; null until allocated. */
    juce::HeapBlock<float> originalSignal;
    /** Stems 0 to 4 and the residual (5) once analysed; slot 6 receives the original while a processed
        track is read back with its seven channels; slots 7 to 9 are allocated and unused. */
    juce::HeapBlock<float> stemSignals[numStemBuffers];
    /** Overview of the original, 16384 points. */
    juce::HeapBlock<float> originalWaveform;
    /** Overviews of stems 0 to 5; slot 6 receives the original's overview while a group file is opened. */
    juce::HeapBlock<float> stemWaveforms[numStemBuffers];
    /** All the track's persistent state. */
    tbgHeader header;
    /** The source file's metadata pairs, passed on to exported files. */
    juce::StringPairArray metadata;
    /** The processed flag before the last setProcessed. */
    bool previousProcessed = false;
    /** The knob-mixed overview, 16384 points. */
    juce::HeapBlock<float> mixedWaveform;
    /** Scratch of the knob mix: original overview minus stem mix. */
    juce::HeapBlock<float> waveformDifference;
    /** True once the track's audio is in its group's file and its overviews are built. An import job
        sets it while the lists paint from it on the message thread. */
    std::atomic<bool> loaded { false };
    /** The source audio file's path. */
    juce::String filename;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (Track)
    JUCE_DECLARE_NON_COPYABLE (Track)
};
