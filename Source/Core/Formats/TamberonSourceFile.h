#pragma once

#include "Model/TamberonTbgHeader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Opens a source audio file for the import: the one place where the header of a dropped, picked or
    imported audio file is read (the header read when a file is staged, and the import job).

    The framework's WAV and AIFF readers trust the file: they allocate a metadata chunk at the size it
    declares and loop over as many sample loops, cue points and markers as its counts claim, so that a
    small file can cost gigabytes and minutes. WAV (RIFF, RF64) and AIFF (AIFF, AIFF-C) files are
    therefore not handed to them as they are. Their chunks are walked here within fixed limits (chunk
    headers examined, metadata bytes kept, metadata pairs), and the framework's reader is given a
    rebuilt header that says only what the file holds, followed by the file's own audio data: every
    chunk size is what the file holds, every count what its bytes hold, the audio data chunk is cut to
    the bytes present, and chunks the reader has no use for are left out. Metadata beyond what a group
    file keeps for one track is cut, whole cue points, loops and markers at a time, and a note says so.
    Other formats (FLAC, Ogg Vorbis, CAF) go to their readers as they are.

    A file that cannot be read (with the system's reason), a header that contradicts itself or the
    file ("damaged header: claims 65535 channels"), a sample format the program does not read and a
    file in no format at all are told apart, so that the warning names the real cause.

    Opening is safe on any thread; it blocks on the file system, so the message thread never calls it. */
class TamberonSourceFile
{
public:
    enum class Status
    {
        ok,         // reader is set
        missing,    // nothing exists at the path
        folder,     // the path names a folder
        unusable    // the file cannot be used as a source: problem says why
    };

    struct Opened
    {
        Status status = Status::unusable;
        /** The reader (over the rebuilt header and the file's own audio data) when status is ok. */
        std::unique_ptr<juce::AudioFormatReader> reader;
        /** Why the file cannot be used, for the warning ("cannot be read: Permission denied",
            "damaged header: claims 65535 channels", ...). */
        juce::String problem;
        /** What was cut of the file's metadata, for a note ("metadata cut: 10837 of 10923 cue points
            kept, as many as a group file holds for a track"); empty when nothing was. */
        juce::String metadataNote;

        /** Registers the warning that the outcome calls for: a missing file as missingFile, an unusable
            one as corruptedFile with its problem after the path in brackets; nothing for a folder or a
            usable file. */
        void registerWarning (const juce::String& path) const;
    };

    /** Opens the file. */
    static Opened open (const juce::File& file);

    /** The warning text for an unusable file: the path, then the problem in brackets. */
    static juce::String problemText (const juce::String& path, const juce::String& problem);

    /** Chunk headers examined at the most; a file whose audio data comes later is refused. */
    static constexpr int maxChunks = 1024;
    /** Bytes of metadata chunks kept together; chunks beyond are left out (with a note). */
    static constexpr juce::int64 maxMetadataBytes = 1 << 20;
    /** Channels of a frame the program reads at the most. */
    static constexpr int maxChannels = 256;
    /** Metadata pairs the chunks of fixed content (format, broadcast extension, instrument, text
        lists, ...) bring at the most; the cue points, loops, labels and markers share the rest of what
        a group file keeps per track. */
    static constexpr int fixedMetadataPairs = 512;
    static constexpr int maxCountedMetadataPairs = (int) TbgFormat::maxMetadataPairs - fixedMetadataPairs;

    TamberonSourceFile() = delete;
};
