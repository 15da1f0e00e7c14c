// Writes the seed inputs of the fuzz targets with the project's own writers:
//   tamberon-fuzz-seeds <folder>   ->  <folder>/group_file, open_group, caf_reader, cipher_container
// Group files come from the group's block and tail writers, CAF files from the CAF writer, cipher
// containers from the container's own encipherer, key files from the key file writer.
#include "FuzzSeedKeys.h"

#include "Formats/TamberonCafAudioFormat.h"
#include "Model/Group.h"
#include "Model/Track.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cmath>
#include <iostream>
#include <memory>

namespace
{
    struct TrackSpec
    {
        const char* path;
        juce::int64 length;
        bool processed;
        DrumType type;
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
            track->header.sampleRate = 44100.0;
            track->header.bitsPerSample = 24;
            track->header.samplesPerPoint = (juce::int32) (t.length / 16384);   // imports hold 16384 samples or more
            track->header.sourceChannels = 1;
            track->metadata.set ("title", juce::String ("Take ") + juce::String (seed));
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

        return ok;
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

    for (auto name : { "group_file", "open_group", "caf_reader", "cipher_container" })
        ok = root.getChildFile (name).createDirectory().wasOk() && ok;

    ok = writeGroupSeeds (root.getChildFile ("group_file")) && ok;
    ok = writeGroupSeeds (root.getChildFile ("open_group")) && ok;
    ok = writeCafSeeds (root.getChildFile ("caf_reader")) && ok;
    ok = writeCipherSeeds (root.getChildFile ("cipher_container")) && ok;
    root.getChildFile (".scratch").deleteRecursively();

    if (! ok)
        std::cerr << "tamberon-fuzz-seeds: some seeds could not be written" << std::endl;

    return ok ? 0 : 1;
}
