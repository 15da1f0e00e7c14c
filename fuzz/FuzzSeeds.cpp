// Writes the seed inputs of the fuzz targets with the project's own writers:
//   tamberon-fuzz-seeds <folder>   ->  <folder>/group_file, open_group, caf_reader, import_audio, cipher_container,
//                                      round_trip, import_export
// Group files come from the group's block and tail writers, CAF files from the CAF writer, audio
// files from libsndfile, cipher containers from the container's own encipherer, key files from the
// key file writer. Some seeds are damaged on purpose (rates the program does not take, text that is
// not UTF-8 or holds overlong forms, knobs that are not numbers, files cut short, lengths that lie,
// streams named like another format). The audio seeds carry every metadata chunk kind the WAV and
// AIFF readers take apart (the framework's writers and libsndfile write them; the rest are added byte
// by byte), some claiming far more than they hold.
#include "CraftedAudio.h"
#include "FuzzSeedKeys.h"

#include "Formats/TamberonCafAudioFormat.h"
#include "Model/Group.h"
#include "Model/TamberonTbgHeader.h"
#include "Model/Track.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <utility>

namespace
{
    struct TrackSpec
    {
        const char* path;
        juce::int64 length;
        bool processed;
        DrumType type;
        double rate = 44100.0;
        int metadataPairs = 1;
    };

    struct GroupSpec
    {
        const char* name;
        std::vector<TrackSpec> tracks;
        const char* description;
        bool deleteFirst;
    };

    void fill (float* data, juce::int64 count, int seed)
    {
        juce::Random random (seed);
        for (juce::int64 i = 0; i < count; ++i)
            data[i] = random.nextFloat() * 2.0f - 1.0f;
    }

    /** A copy of source cut to keep bytes (negative: that many fewer). */
    bool cutCopy (const juce::File& source, const juce::File& target, juce::int64 keep)
    {
        juce::MemoryBlock bytes;

        if (! source.loadFileAsData (bytes))
            return false;

        bytes.setSize ((size_t) juce::jlimit<juce::int64> (0, (juce::int64) bytes.getSize(),
                                                           keep >= 0 ? keep : (juce::int64) bytes.getSize() + keep));
        return target.replaceWithData (bytes.getData(), bytes.getSize());
    }

    /** A copy of source changed by patch (which says whether it found what it changes). */
    bool patchCopy (const juce::File& source, const juce::File& target, const std::function<bool (juce::MemoryBlock&)>& patch)
    {
        juce::MemoryBlock bytes;
        return source.loadFileAsData (bytes) && patch (bytes) && target.replaceWithData (bytes.getData(), bytes.getSize());
    }

    /** Changes the last record of a group file's bytes (the checksum covers only its last 8 bytes). */
    bool patchLastRecord (juce::MemoryBlock& bytes, const std::function<void (tbgHeader&)>& change)
    {
        const auto recordStart = (juce::int64) bytes.getSize() - TbgFormat::tailEndBytes - tbgHeader::size;

        if (recordStart < 0)
            return false;

        auto* record = static_cast<juce::uint8*> (bytes.getData()) + recordStart;
        auto header = tbgHeader::fromBytes (record);

        if (header.sampleRate != 44100.0)   // not where the record should be
            return false;

        change (header);
        header.writeTo (record);
        return true;
    }

    /** Replaces the first occurrence of from (as many bytes as to) with to; false when there is none. */
    bool replaceBytes (juce::MemoryBlock& bytes, const char* from, const char* to)
    {
        const auto length = std::strlen (from);
        auto* b = static_cast<char*> (bytes.getData());

        for (size_t i = 0; i + length <= bytes.getSize(); ++i)
        {
            if (std::memcmp (b + i, from, length) == 0)
            {
                std::memcpy (b + i, to, length);
                return true;
            }
        }

        return false;
    }

    /** A copy of source whose last record holds another sample rate. */
    bool patchLastRecordRate (const juce::File& source, const juce::File& target, double rate)
    {
        return patchCopy (source, target, [rate] (juce::MemoryBlock& bytes)
        {
            return patchLastRecord (bytes, [rate] (tbgHeader& h) { h.sampleRate = rate; });
        });
    }

    /** Writes a group file as the import worker leaves it: each track's block and overviews, then the tail. */
    bool writeGroup (const GroupSpec& spec, const juce::File& file)
    {
        juce::TimeSliceThread readAheadThread ("seeds");
        juce::AudioTransportSource transport;
        file.deleteFile();
        file.create();
        Group group (file.getFullPathName(), readAheadThread, transport);
        group.setDescription (spec.description);
        bool ok = true;
        int seed = 1;

        for (auto& t : spec.tracks)
        {
            auto* track = new Track (t.path, 1, false);
            track->header.lengthInSamples = t.length;
            track->header.sampleRate = t.rate;
            track->header.bitsPerSample = 24;
            track->header.samplesPerPoint = (juce::int32) (t.length / 16384);   // imports hold 16384 samples or more
            track->header.sourceChannels = 1;
            track->metadata.set ("title", juce::String ("Take ") + juce::String (seed));

            for (int p = 1; p < t.metadataPairs; ++p)
                track->metadata.set ("k" + juce::String (p), juce::String (p));
            track->setProcessed (t.processed);

            if (! group.addTrack (track, t.type, 1))
            {
                delete track;
                return false;
            }

            track->allocateSignalMem (t.length);
            fill (track->originalSignal.get(), t.length, ++seed);

            if (t.processed)
                for (int s = 0; s < 6; ++s)
                    fill (track->stemSignals[s].get(), t.length, ++seed);

            track->allocateWaveformMem();
            track->loadWaveformData();
            track->mixWaveformData();

            const auto index = group.getTrackIndex (track);
            ok = group.writeTrack (file.getFullPathName(), index, index, 0, t.length) && ok;
            ok = group.writeTrackWaveform (file.getFullPathName(), index, index) && ok;
            track->setLoaded (true);
        }

        if (spec.deleteFirst && ! spec.tracks.empty())
            group.removeTrack (0);

        return group.writeHeader (file.getFullPathName()) && ok;
    }

    bool writeGroupSeeds (const juce::File& folder)
    {
        const GroupSpec specs[] = {
            { "empty", {}, "", false },
            { "one-track", { { "/rec/Kick In.wav", 16384, false, DrumType::kick } }, "Drums", false },
            { "longer-track", { { "/rec/Snare.wav", 20000, false, DrumType::snare } }, "", false },
            { "processed", { { "/rec/Kick.wav", 16384, true, DrumType::kick } }, "Gr\xc3\xbcppe", false },
            { "deleted-track", { { "/rec/Tom 1.wav", 16384, false, DrumType::tomHigh },
                                 { "/rec/Hat.wav", 17000, false, DrumType::hiHat } }, "Toms", true },
            { "rate-48000", { { "/rec/Kick.wav", 16384, false, DrumType::kick, 48000.0 } }, "", false },
            { "mixed-rates", { { "/rec/Kick.wav", 16384, false, DrumType::kick },
                               { "/rec/Snare.wav", 18000, false, DrumType::snare, 48000.0 } }, "Two rates", false },
            { "many-pairs", { { "/rec/Kick.wav", 16384, false, DrumType::kick, 44100.0, 1000 } }, "", false },
            { "not-utf8", { { "/rec/Kick X.wav", 16384, false, DrumType::kick } }, "Drums Y", false },
        };

        bool ok = true;

        for (auto& spec : specs)
        {
            const auto file = folder.getChildFile (juce::String (spec.name) + ".tbg");

            if (! writeGroup (spec, file))
            {
                std::cerr << "tamberon-fuzz-seeds: cannot write " << file.getFullPathName() << std::endl;
                ok = false;
            }
        }

        // Bytes that are not UTF-8 in a path, a description and a metadata value (none of them in the
        // checksum): X, Y and the 1 of "Take 1"... become Latin-1 letters.
        const auto notUtf8 = folder.getChildFile ("not-utf8.tbg");
        juce::MemoryBlock bytes;
        ok = notUtf8.loadFileAsData (bytes) && ok;
        auto* b = static_cast<char*> (bytes.getData());

        for (size_t i = 0; i + 1 < bytes.getSize(); ++i)
            if ((b[i] == ' ' && (b[i + 1] == 'X' || b[i + 1] == 'Y')) || (b[i] == 'e' && b[i + 1] == ' '))
                b[i + 1] = (char) 0xe9;

        ok = notUtf8.replaceWithData (bytes.getData(), bytes.getSize()) && ok;

        // Overlong UTF-8 forms (C0 90 for one byte) in the one-track file's path and description.
        ok = patchCopy (folder.getChildFile ("one-track.tbg"), folder.getChildFile ("overlong.tbg"),
                        [] (juce::MemoryBlock& copy)
                        {
                            return replaceBytes (copy, "Kick In", "Kick\xc0\x90n") && replaceBytes (copy, "Drums", "Dr\xe0\x80s");
                        }) && ok;

        // Knobs that are not numbers, infinite or out of range (none of them in the checksum).
        ok = patchCopy (folder.getChildFile ("one-track.tbg"), folder.getChildFile ("bad-knobs.tbg"),
                        [] (juce::MemoryBlock& copy)
                        {
                            return patchLastRecord (copy, [] (tbgHeader& h)
                            {
                                h.focusA = std::numeric_limits<float>::quiet_NaN();
                                h.fineA = std::numeric_limits<float>::infinity();
                                h.focusB = 1.0e30f;
                                h.fineB = -2.0f;
                                h.bypassB = std::numeric_limits<float>::quiet_NaN();
                            });
                        }) && ok;

        // Rates the program refuses: the writer reads its tail back and would refuse them too, so the
        // one-track file's record is patched (the checksum covers only a record's last 8 bytes).
        const std::pair<const char*, double> refusedRates[] = { { "rate-22050", 22050.0 }, { "rate-zero", 0.0 },
                                                                { "rate-huge", 1.0e300 } };

        for (auto& [name, rate] : refusedRates)
            ok = patchLastRecordRate (folder.getChildFile ("one-track.tbg"), folder.getChildFile (juce::String (name) + ".tbg"),
                                      rate) && ok;

        // Cut short: inside the tail, and inside the last block.
        ok = cutCopy (folder.getChildFile ("one-track.tbg"), folder.getChildFile ("cut-tail.tbg"), -100) && ok;
        ok = cutCopy (folder.getChildFile ("one-track.tbg"), folder.getChildFile ("cut-block.tbg"), 40000) && ok;
        return ok;
    }

    /** Writes an audio file with libsndfile: a decaying tone, mono or stereo. */
    bool writeAudio (const juce::File& file, int format, int rate, int channels, int frames)
    {
        SF_INFO info {};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);

        if (sf == nullptr)
            return false;

        std::vector<float> data ((size_t) (frames * channels));

        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
                data[(size_t) (f * channels + c)] = 0.5f * std::exp (-f / 4000.0f) * std::sin (0.05f * (float) f + (float) c);

        const bool written = sf_writef_float (sf, data.data(), frames) == frames;
        sf_close (sf);
        return written;
    }

    /** Metadata for which the framework's writers write every chunk kind they know: a broadcast
        extension, iXML, a sampler chunk with loops, an instrument chunk, cue points with labels, notes
        and a region, a text list and acid loop data (in AIFF: markers, comments and an instrument). */
    juce::StringPairArray richMetadata (int cuePoints, int loops)
    {
        auto m = juce::WavAudioFormat::createBWAVMetadata ("Kick In, take 3", "Tamberon", "ref-0001",
                                                          juce::Time (2026, 10, 15, 10, 30, 0, 0, false),
                                                          44100 * 60, "A=PCM,F=44100,W=16,M=mono");
        m.set (juce::WavAudioFormat::aswgProject, "Song 1");
        m.set (juce::WavAudioFormat::aswgNotes, "room mic moved");
        m.set (juce::WavAudioFormat::riffInfoArtist, "Band");
        m.set (juce::WavAudioFormat::riffInfoTitle, "Kick In");
        m.set (juce::WavAudioFormat::riffInfoComment2, "second take");
        m.set (juce::WavAudioFormat::acidRootSet, "1");
        m.set (juce::WavAudioFormat::acidRootNote, "36");
        m.set (juce::WavAudioFormat::acidBeats, "4");
        m.set (juce::WavAudioFormat::acidNumerator, "4");
        m.set (juce::WavAudioFormat::acidDenominator, "4");
        m.set (juce::WavAudioFormat::acidTempo, "120");

        m.set ("MidiUnityNote", "36");
        m.set ("LowNote", "30");
        m.set ("HighNote", "40");
        m.set ("LowVelocity", "1");
        m.set ("HighVelocity", "127");
        m.set ("NumSampleLoops", juce::String (loops));

        for (int i = 0; i < loops; ++i)
        {
            const auto loop = "Loop" + juce::String (i);
            m.set (loop + "Identifier", juce::String (i + 1));
            m.set (loop + "Type", "0");
            m.set (loop + "Start", juce::String (100 * i));
            m.set (loop + "End", juce::String (100 * i + 800));
            m.set (loop + "PlayCount", "0");
        }

        m.set ("NumCuePoints", juce::String (cuePoints));

        for (int i = 0; i < cuePoints; ++i)
        {
            const auto cue = "Cue" + juce::String (i);
            m.set (cue + "Identifier", juce::String (i + 1));
            m.set (cue + "Offset", juce::String (500 * i));
        }

        m.set ("NumCueLabels", "2");
        m.set ("CueLabel0Identifier", "1");
        m.set ("CueLabel0Text", "Hit");
        m.set ("CueLabel1Identifier", "2");
        m.set ("CueLabel1Text", "Fill");
        m.set ("NumCueNotes", "1");
        m.set ("CueNote0Identifier", "1");
        m.set ("CueNote0Text", "louder");
        m.set ("NumCueRegions", "1");
        m.set ("CueRegion0Identifier", "2");
        m.set ("CueRegion0SampleLength", "4000");
        m.set ("CueRegion0Purpose", "rgn ");
        m.set ("CueRegion0Text", "Verse");
        return m;
    }

    /** Writes a 16-bit file through one of the framework's writers (a tone, 16400 frames). */
    bool writeWithFramework (juce::AudioFormat& format, const juce::File& file, int channels,
                             const juce::StringPairArray& metadata)
    {
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 44100.0, (unsigned int) channels,
                                                                                 16, metadata, 0));
        if (writer == nullptr)
            return false;

        stream.release();
        juce::AudioBuffer<float> tone (channels, 16400);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < tone.getNumSamples(); ++i)
                tone.setSample (c, i, 0.5f * std::sin (0.05f * (float) i + (float) c));

        return writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }

    /** Writes an audio file with libsndfile carrying an instrument (sampler and instrument chunks) and
        cue points (a cue chunk, or markers in AIFF). */
    bool writeWithSndfileMetadata (const juce::File& file, int format, int channels)
    {
        SF_INFO info {};
        info.samplerate = 48000;
        info.channels = channels;
        info.format = format;
        SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);

        if (sf == nullptr)
            return false;

        SF_INSTRUMENT instrument {};
        instrument.basenote = 36;
        instrument.velocity_lo = 1;
        instrument.velocity_hi = 127;
        instrument.key_lo = 30;
        instrument.key_hi = 40;
        instrument.loop_count = 2;
        instrument.loops[0] = { SF_LOOP_FORWARD, 0, 800, 0 };
        instrument.loops[1] = { SF_LOOP_BACKWARD, 1000, 4000, 3 };
        sf_command (sf, SFC_SET_INSTRUMENT, &instrument, sizeof (instrument));

        SF_CUES cues {};
        cues.cue_count = 3;
        for (int i = 0; i < 3; ++i)
        {
            cues.cue_points[i].indx = i + 1;
            cues.cue_points[i].position = (uint32_t) (1000 * i);
            cues.cue_points[i].fcc_chunk = 0x61746164;   // "data"
            cues.cue_points[i].sample_offset = (uint32_t) (1000 * i);
            std::snprintf (cues.cue_points[i].name, sizeof (cues.cue_points[i].name), "cue %d", i + 1);
        }
        sf_command (sf, SFC_SET_CUE, &cues, sizeof (cues));

        const int frames = 16400;
        std::vector<float> data ((size_t) (frames * channels));

        for (size_t i = 0; i < data.size(); ++i)
            data[i] = 0.4f * std::sin (0.03f * (float) i);

        const bool written = sf_writef_float (sf, data.data(), frames) == frames;
        sf_close (sf);
        return written;
    }

    /** The framework's WAV file turned into RF64: its placeholder chunk becomes the 64-bit size chunk,
        and the RIFF and data sizes say "see there". */
    bool turnIntoRf64 (const juce::File& source, const juce::File& target)
    {
        using namespace CraftedAudio;
        auto b = readBytes (source);
        const auto data = chunkContent (b, "data", false);

        if (b.size() < 48 || std::memcmp (b.data() + 12, "JUNK", 4) != 0 || data == 0)
            return false;

        const auto dataSize = (juce::uint64) (b[data - 4] | b[data - 3] << 8 | b[data - 2] << 16 | (juce::uint32) b[data - 1] << 24);
        const auto putLe64 = [&b] (size_t at, juce::uint64 v) { putLe32 (b, at, (juce::uint32) v); putLe32 (b, at + 4, (juce::uint32) (v >> 32)); };

        std::memcpy (b.data(), "RF64", 4);
        putLe32 (b, 4, 0xffffffff);
        std::memcpy (b.data() + 12, "ds64", 4);
        putLe64 (20, b.size() - 8);
        putLe64 (28, dataSize);
        putLe64 (36, dataSize / 2);   // 16-bit mono frames
        putLe32 (b, data - 4, 0xffffffff);
        return writeBytes (target, b);
    }

    bool writeMetadataSeeds (const juce::File& folder)
    {
        using namespace CraftedAudio;
        juce::WavAudioFormat wav;
        juce::AiffAudioFormat aiff;
        bool ok = true;

        ok = writeWithFramework (wav, folder.getChildFile ("metadata.wav"), 1, richMetadata (4, 2)) && ok;
        ok = writeWithFramework (wav, folder.getChildFile ("metadata-stereo.wav"), 2, richMetadata (40, 8)) && ok;
        ok = writeWithFramework (aiff, folder.getChildFile ("metadata.aif"), 1, richMetadata (4, 2)) && ok;

        // RF64, WAVE_FORMAT_EXTENSIBLE and AIFF-C (little-endian samples, "sowt"), with an instrument and
        // cue points where libsndfile writes them; then the framework's file with every chunk as RF64.
        ok = writeWithSndfileMetadata (folder.getChildFile ("rf64.wav"), SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 1) && ok;
        ok = writeWithSndfileMetadata (folder.getChildFile ("extensible.wav"), SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 3) && ok;
        ok = writeWithSndfileMetadata (folder.getChildFile ("aifc-sowt.aif"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, 1) && ok;
        ok = turnIntoRf64 (folder.getChildFile ("metadata.wav"), folder.getChildFile ("rf64-metadata.wav")) && ok;

        // Chunks neither writer makes: an application chunk and comments in AIFF-C.
        Bytes appl;
        appendId (appl, "pdos");
        appendId (appl, "data");
        Bytes comments;
        appendBe16 (comments, 1);
        appendBe32 (comments, 0);
        appendBe16 (comments, 1);
        appendBe16 (comments, 4);
        appendId (comments, "note");
        ok = writeWithSndfileMetadata (folder.getChildFile ("aifc-appl.aif"), SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 1) && ok;
        ok = withChunk (folder.getChildFile ("aifc-appl.aif"), "APPL", (juce::uint32) appl.size(), appl, true).exists() && ok;
        ok = withChunk (folder.getChildFile ("aifc-appl.aif"), "COMT", (juce::uint32) comments.size(), comments, true).exists() && ok;

        // Markers and an instrument (base note 36, keys 30-40, a sustain loop between markers 1 and 2) in AIFF-C.
        const Bytes instrument { 36, 0, 30, 40, 1, 127, 0, 0, 0, 1, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0 };
        ok = withChunk (folder.getChildFile ("aifc-sowt.aif"), "MARK", 2 + 3 * 8, aiffMarkers (3, 3), true).exists() && ok;
        ok = withChunk (folder.getChildFile ("aifc-sowt.aif"), "INST", (juce::uint32) instrument.size(), instrument, true).exists() && ok;

        // Metadata that claims far more than the file holds: sampler loops, cue points and markers.
        const auto plainWav = plainFile (folder.getChildFile ("claims-loops.wav"), 44100, 16400, 1);
        ok = withChunk (plainWav, "smpl", 16u << 20, wavSampleLoops (0x7fffffff, 2), false).exists() && ok;
        const auto cueWav = plainFile (folder.getChildFile ("claims-cues.wav"), 44100, 16400, 1);
        ok = withChunk (cueWav, "cue ", 1u << 20, wavCuePoints (0x10000000, 3), false).exists() && ok;
        const auto markAiff = plainFile (folder.getChildFile ("claims-markers.aif"), 44100, 16400, 1, true);
        ok = withChunk (markAiff, "MARK", 16u << 20, aiffMarkers (0xffff, 3), true).exists() && ok;

        // Many cue points (the tests take a file past what a group file keeps; under the sanitizers such
        // a file takes longer than the fuzzer's time limit).
        const auto manyCues = plainFile (folder.getChildFile ("many-cues.wav"), 44100, 16400, 1);
        ok = withChunk (manyCues, "cue ", 4 + 24 * 1000, wavCuePoints (1000, 1000), false).exists() && ok;
        return ok;
    }

    bool writeAudioSeeds (const juce::File& folder)
    {
        struct Audio
        {
            const char* name;
            int format, rate, channels, frames;
        };

        // 16384 frames or more load (one sample per overview point); the fuzzer shortens and grows them.
        const Audio files[] = {
            { "float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, 16400 },
            { "pcm16-stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 16400 },
            { "pcm24.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 96000, 1, 16400 },
            { "float.aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 88200, 1, 16400 },
            { "pcm16.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 192000, 1, 16400 },
            { "pcm16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, 16400 },
            { "rate-22050.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, 16400 },
            { "short.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 2000 },
        };

        bool ok = true;

        for (auto& a : files)
            ok = writeAudio (folder.getChildFile (a.name), a.format, a.rate, a.channels, a.frames) && ok;

        // Recordings cut short by a crash: the headers claim every frame, the files hold a part.
        ok = cutCopy (folder.getChildFile ("float.wav"), folder.getChildFile ("cut.wav"), -20000) && ok;
        ok = cutCopy (folder.getChildFile ("pcm24.aif"), folder.getChildFile ("cut.aif"), 1024) && ok;
        return writeMetadataSeeds (folder) && ok;
    }

    bool writeCafSeeds (const juce::File& folder)
    {
        struct Depth { int bits; int quality; };
        TamberonCafAudioFormat format;
        juce::StringPairArray metadata;
        metadata.set ("title", "Snare Top");
        metadata.set ("artist", "Band");
        std::vector<float> signal (300);

        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = 0.8f * std::sin (0.05f * (float) i);

        bool ok = true;

        for (auto d : { Depth { 8, 0 }, Depth { 16, 0 }, Depth { 24, 0 }, Depth { 32, 0 },
                        Depth { 32, TamberonCafAudioFormat::integerQualityOption }, Depth { 64, 0 } })
        {
            const auto file = folder.getChildFile ("mono-" + juce::String (d.bits) + "-" + juce::String (d.quality) + ".caf");
            file.deleteFile();
            auto stream = std::make_unique<juce::FileOutputStream> (file);
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format.createWriterFor (stream.get(), 48000.0, 1, d.bits, d.bits == 16 ? metadata : juce::StringPairArray(), d.quality));

            if (writer == nullptr)
            {
                ok = false;
                continue;
            }

            stream.release();
            const float* channels[] = { signal.data() };
            ok = writer->writeFromFloatArrays (channels, 1, (int) signal.size()) && ok;
        }

        // Streams that are not CAF at all: a WAV file and the start of an MP3 stream.
        ok = writeAudio (folder.getChildFile ("not-caf.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 300) && ok;
        juce::MemoryBlock mp3;
        mp3.append ("ID3\x03\0\0\0\0\0\x0a", 10);
        for (int frame = 0; frame < 40; ++frame)
            mp3.append ("\xff\xfb\x90\x64\0\0\0\0", 8);
        ok = folder.getChildFile ("not-caf.mp3").replaceWithData (mp3.getData(), mp3.getSize()) && ok;
        return ok;
    }

    bool writeCipherSeeds (const juce::File& folder)
    {
        auto& table = FuzzSupport::seedKeys();
        const auto& names = Tamberon_TamberonEncryptionKeys::getResourceNames();
        const auto work = folder.getChildFile ("work");
        work.createDirectory();
        bool ok = true;

        // Containers of 1, 12 and 40 plain bytes, each under the name that the target's first byte selects.
        for (int n : { 0, 5, 17 })
        {
            for (size_t length : { (size_t) 1, (size_t) 12, (size_t) 40 })
            {
                const auto plain = work.getChildFile (names[n]);
                juce::MemoryBlock bytes (length);
                juce::Random random ((juce::int64) (n * 100 + (int) length));
                for (size_t i = 0; i < length; ++i)
                    bytes[i] = (char) random.nextInt (256);

                ok = plain.replaceWithData (bytes.getData(), bytes.getSize()) && ok;

                juce::OwnedArray<juce::File> files;
                files.add (new juce::File (plain));
                TamberonCrypticFish fish (files, table.keys, table.names);
                fish.setDecrypt (false, nullptr);
                fish.run();
                ok = ! fish.hasFailed (0) && ok;

                juce::MemoryBlock container;
                plain.loadFileAsData (container);
                juce::MemoryBlock seed;
                seed.append (&n, 1);   // the first byte selects the name (little-endian low byte of n)
                seed.append (container.getData(), container.getSize());
                ok = folder.getChildFile ("container-" + juce::String (n) + "-" + juce::String ((int) length))
                         .replaceWithData (seed.getData(), seed.getSize()) && ok;
            }
        }

        // The key file, behind the byte that selects key-file reading.
        const auto keyFile = work.getChildFile ("resourceKeys.txt");
        ok = Tamberon_TamberonEncryptionKeys::writeKeyFile (keyFile, table.keys) && ok;
        juce::MemoryBlock keys;
        keyFile.loadFileAsData (keys);
        juce::MemoryBlock seed;
        const juce::uint8 keyFileMode = 0xff;
        seed.append (&keyFileMode, 1);
        seed.append (keys.getData(), keys.getSize());
        ok = folder.getChildFile ("key-file").replaceWithData (seed.getData(), seed.getSize()) && ok;

        work.deleteRecursively();
        return ok;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tamberon-fuzz-seeds <folder>" << std::endl;
        return 2;
    }

    const auto root = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    // New groups want a scratch folder; keep it inside the seed folder.
    setenv ("XDG_DATA_HOME", root.getChildFile (".scratch").getFullPathName().toRawUTF8(), 1);

    bool ok = true;

    for (auto name : { "group_file", "open_group", "caf_reader", "import_audio", "cipher_container", "round_trip",
                       "import_export", "text" })
        ok = root.getChildFile (name).createDirectory().wasOk() && ok;

    // Names as other systems and archives write them: Latin-1, Windows-1252, overlong and cut forms.
    int textSeed = 0;
    for (const auto& bytes : { std::string ("/music/Drums \x80 2024/Session one/Kick In.wav"), std::string ("Caf\xe9 Kick.wav"),
                               std::string ("G\xc0\x80up-1"), std::string ("Kick.\xe2\x82v"), std::string ("/home/j\xc3\xbcrgen"),
                               std::string ("De\0scr\xed\xb2\x80\xf4\x90\x80\x80", 13), std::string ("ab\xf0") })
        ok = root.getChildFile ("text").getChildFile ("name-" + juce::String (++textSeed))
                 .replaceWithData (bytes.data(), bytes.size()) && ok;

    for (auto name : { "group_file", "open_group", "round_trip" })
        ok = writeGroupSeeds (root.getChildFile (name)) && ok;

    ok = writeCafSeeds (root.getChildFile ("caf_reader")) && ok;

    for (auto name : { "import_audio", "import_export" })
        ok = writeAudioSeeds (root.getChildFile (name)) && ok;

    // An export writes the many cue points back and reads them again: under the sanitizers that file
    // alone outlasts the fuzzer's time limit on a busy machine.
    root.getChildFile ("import_export/many-cues.wav").deleteFile();

    ok = writeCipherSeeds (root.getChildFile ("cipher_container")) && ok;
    root.getChildFile (".scratch").deleteRecursively();

    if (! ok)
        std::cerr << "tamberon-fuzz-seeds: some seeds could not be written" << std::endl;

    return ok ? 0 : 1;
}
