// CAF reading and writing through libsndfile, and the shared audio format manager.
// Fixtures are written at run time with libsndfile itself.
#include "Formats/TamberonAudioFormats.h"
#include "Formats/TamberonCafAudioFormat.h"
#include "Util/TamberonText.h"

#include <gtest/gtest.h>

#include "ImportTestSupport.h"
#include "TempFolder.h"
#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
    using TestSupport::TempFolder;

    // A distinct, deterministic value per channel and frame, inside -0.9..0.9.
    double testValue (int channel, juce::int64 frame)
    {
        // Channel c at frame f gives 0.9 × sin(0.01·f·(c+1) + 0.3·c), so channels differ in both
        // rate and phase. Channel 0 at frame 0 is 0, and every value stays within −0.9..0.9.
        return 0.9 * std::sin (0.01 * (double) frame * (channel + 1) + 0.3 * channel);
    }

    /** Writes a CAF file with libsndfile: frames x channels of testValue(), optional strings. */
    void writeFixture (const juce::File& file, int subFormat, int endian, int rate, int channels,
                       juce::int64 frames, const std::vector<std::pair<int, const char*>>& strings = {})
    {
        // The struct is zero-initialised, so libsndfile sees no stray fields. The format word
        // combines the CAF container, the sample encoding and the byte order, and sf_format_check
        // refuses combinations before any file is made.
        SF_INFO info {};
        info.samplerate = rate;
        info.channels = channels;
        info.format = SF_FORMAT_CAF | subFormat | endian;
        // A failed ASSERT here returns only from this helper, not from the calling test.
        ASSERT_TRUE (sf_format_check (&info)) << "format " << std::hex << info.format;

        SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        ASSERT_NE (sf, nullptr) << sf_strerror (nullptr);

        // The strings are set on the open file before any audio is written.
        for (const auto& s : strings)
            sf_set_string (sf, s.first, s.second);

        // The data is interleaved: frame f of channel c sits at f × channels + c, the layout
        // sf_writef_double reads.
        std::vector<double> data ((size_t) (frames * channels));

        for (juce::int64 f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
                data[(size_t) (f * channels + c)] = testValue (c, f);

        // sf_writef_double returns the number of frames written, which must be all of them;
        // closing finishes the file.
        ASSERT_EQ (sf_writef_double (sf, data.data(), frames), frames);
        sf_close (sf);
    }

    // The manager tries its registered formats on the stream and yields null when none accepts it.
    std::unique_ptr<juce::AudioFormatReader> readerFor (juce::AudioFormatManager& manager, const juce::File& file)
    {
        return std::unique_ptr<juce::AudioFormatReader> (
            manager.createReaderFor (std::unique_ptr<juce::InputStream> (file.createInputStream())));
    }

    struct ReadCase
    {
        const char* name;
        int subFormat;
        int endian;
        int bits;
        double tolerance;
    };

    // Tolerances follow the depth. 1/16384 is two steps of a 16-bit sample, and the float cases
    // allow 1e-7 against the double values written.
    constexpr ReadCase readCases[] = {
        { "int16 little", SF_FORMAT_PCM_16, SF_ENDIAN_LITTLE, 16, 1.0 / 16384.0 },
        { "int16 big",    SF_FORMAT_PCM_16, SF_ENDIAN_BIG,    16, 1.0 / 16384.0 },
        { "int24 little", SF_FORMAT_PCM_24, SF_ENDIAN_LITTLE, 24, 1.0e-6 },
        { "int24 big",    SF_FORMAT_PCM_24, SF_ENDIAN_BIG,    24, 1.0e-6 },
        { "int32 big",    SF_FORMAT_PCM_32, SF_ENDIAN_BIG,    32, 1.0e-6 },
        { "float32 big",  SF_FORMAT_FLOAT,  SF_ENDIAN_BIG,    32, 1.0e-7 },
        { "float32 little", SF_FORMAT_FLOAT, SF_ENDIAN_LITTLE, 32, 1.0e-7 },
        { "float64 big",  SF_FORMAT_DOUBLE, SF_ENDIAN_BIG,    64, 1.0e-7 },
    };
}

TEST (CafFormat, ReadsEveryDepthByteOrderRateAndChannelCount)
{
    TempFolder temp;
    juce::AudioFormatManager manager;
    TamberonAudioFormats::registerFormats (manager);

    // Each of the 8 cases runs at 2 rates and 2 channel counts, giving 32 files of 20000 frames.
    const juce::int64 frames = 20000;

    for (const auto& rc : readCases)
    {
        for (int rate : { 44100, 96000 })
        {
            for (int channels : { 1, 3 })
            {
                SCOPED_TRACE (juce::String (rc.name) + " " + juce::String (rate) + " Hz, "
                              + juce::String (channels) + " channels");
                const auto file = temp.file ("fixture.caf");
                // The name is reused, so each pass removes the previous fixture first.
                file.deleteFile();
                writeFixture (file, rc.subFormat, rc.endian, rate, channels, frames);

                auto reader = readerFor (manager, file);
                ASSERT_NE (reader, nullptr);
                // The reader must come from the CAF format, not from one of the formats registered
                // before it.
                EXPECT_EQ (reader->getFormatName(), juce::String (TamberonCafAudioFormat::formatName));
                EXPECT_EQ (reader->sampleRate, (double) rate);
                EXPECT_EQ ((int) reader->numChannels, channels);
                EXPECT_EQ (reader->lengthInSamples, frames);
                EXPECT_EQ ((int) reader->bitsPerSample, rc.bits);

                // Read in two uneven pieces to exercise positioning.
                juce::AudioBuffer<float> buffer (channels, (int) frames);
                // The first read takes frames 0 to 12344, and the second takes the remaining 7655
                // starting at source position 12345.
                const int first = 12345;
                reader->read (&buffer, 0, first, 0, true, true);
                reader->read (&buffer, first, (int) frames - first, first, true, true);

                double worst = 0.0;

                // Takes the largest absolute error over all channels and frames, then compares it
                // with the case's tolerance.
                for (int c = 0; c < channels; ++c)
                    for (int f = 0; f < (int) frames; ++f)
                        worst = std::max (worst, std::abs ((double) buffer.getSample (c, f) - testValue (c, f)));

                EXPECT_LE (worst, rc.tolerance);
            }
        }
    }
}

TEST (CafFormat, ReadPastTheEndGivesSilenceAndTextChunkBecomesMetadata)
{
    TempFolder temp;
    const auto file = temp.file ("tagged.caf");
    // Writes 1000 mono 16-bit frames at 48 kHz in libsndfile's default byte order for the format,
    // with a title and an artist string.
    writeFixture (file, SF_FORMAT_PCM_16, SF_ENDIAN_FILE, 48000, 1, 1000,
                  { { SF_STR_TITLE, "Snare Top" }, { SF_STR_ARTIST, "Studio B" } });

    TamberonCafAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);

    // libsndfile's title and artist strings appear under lower-case metadata keys.
    EXPECT_EQ (reader->metadataValues.getValue ("title", {}), "Snare Top");
    EXPECT_EQ (reader->metadataValues.getValue ("artist", {}), "Studio B");

    // The destination is pre-filled with 0.5, so zeros at its end can only come from the reader.
    std::vector<float> dest (600, 0.5f);
    float* channels[] = { dest.data() };
    // The channel array holds floats passed as the int pointers that read() takes. Reading 600
    // frames from frame 700 of a 1000-frame file gives 300 samples of audio and 300 past the end.
    ASSERT_TRUE (reader->read (reinterpret_cast<int* const*> (channels), 1, 700, 600, false));

    for (int i = 0; i < 300; ++i)
        EXPECT_NEAR (dest[(size_t) i], testValue (0, 700 + i), 1.0 / 16384.0);

    for (int i = 300; i < 600; ++i)
        EXPECT_EQ (dest[(size_t) i], 0.0f) << "index " << i;
}

TEST (CafFormat, TextThatIsNotUtf8KeepsItsBytesInMetadata)
{
    // Lead bytes that promise continuation bytes which never come, right before the text's end.
    TempFolder temp;
    const auto file = temp.file ("latin1.caf");
    writeFixture (file, SF_FORMAT_PCM_16, SF_ENDIAN_FILE, 48000, 1, 100,
                  { { SF_STR_TITLE, "Caf\xe9 \xf4" }, { SF_STR_ARTIST, "\xc3\xa9t\xe9" }, { SF_STR_COMMENT, "ok \xc3\xa9" } });

    TamberonCafAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);

    // Title and artist are not valid UTF-8 and are expected back byte for byte through toBytes.
    // The comment is valid UTF-8 and is expected as the decoded string.
    EXPECT_EQ (TamberonText::toBytes (reader->metadataValues.getValue ("title", {})), "Caf\xe9 \xf4");
    EXPECT_EQ (TamberonText::toBytes (reader->metadataValues.getValue ("artist", {})), "\xc3\xa9t\xe9");
    EXPECT_EQ (reader->metadataValues.getValue ("comment", {}), juce::String (juce::CharPointer_UTF8 ("ok \xc3\xa9")));
}

TEST (CafFormat, WriterMakesMonoFilesThatLibsndfileReadsBack)
{
    TempFolder temp;
    TamberonCafAudioFormat format;

    struct WriteCase
    {
        int bits;
        int quality;
        int expectedSubFormat;
        double tolerance;
    };

    // At 32 bits, quality chooses between integers (integerQualityOption) and floats (0). Floats
    // come back exactly, hence a tolerance of 0.
    const WriteCase cases[] = {
        { 16, 0, SF_FORMAT_PCM_16, 1.0 / 16384.0 },
        { 24, 0, SF_FORMAT_PCM_24, 1.0e-6 },
        { 32, TamberonCafAudioFormat::integerQualityOption, SF_FORMAT_PCM_32, 1.0e-7 },
        { 32, 0, SF_FORMAT_FLOAT, 0.0 },
    };

    // 50000 frames of channel 0's test signal are written at two rates for each case.
    const int frames = 50000;
    std::vector<float> signal ((size_t) frames);

    for (int i = 0; i < frames; ++i)
        signal[(size_t) i] = (float) testValue (0, i);

    for (const auto& wc : cases)
    {
        for (double rate : { 44100.0, 192000.0 })
        {
            SCOPED_TRACE (juce::String (wc.bits) + " bits, quality " + juce::String (wc.quality) + ", "
                          + juce::String (rate) + " Hz");
            const auto file = temp.file ("written.caf");
            file.deleteFile();

            {
                juce::StringPairArray metadata;
                metadata.set ("title", "Kick In");
                // The writer takes only the raw pointer. The unique_ptr gives the stream up only
                // after a writer exists, so a refused stream is still deleted here.
                auto stream = file.createOutputStream();
                ASSERT_NE (stream, nullptr);
                std::unique_ptr<juce::AudioFormatWriter> writer (
                    format.createWriterFor (stream.get(), rate, 1, wc.bits, metadata, wc.quality));
                ASSERT_NE (writer, nullptr);
                stream.release();

                // Two calls, so the file is not written in one piece.
                const float* first[] = { signal.data() };
                // The second call starts at frame 20000 and writes the remaining 30000.
                const float* second[] = { signal.data() + 20000 };
                ASSERT_TRUE (writer->writeFromFloatArrays (first, 1, 20000));
                ASSERT_TRUE (writer->writeFromFloatArrays (second, 1, frames - 20000));
            }

            // The writer went out of scope above, so the file is finished before libsndfile opens
            // it.
            SF_INFO info {};
            SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
            ASSERT_NE (sf, nullptr) << sf_strerror (nullptr);
            // The two masks split the format word into container and sample encoding, and each is
            // checked separately.
            EXPECT_EQ (info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_CAF);
            EXPECT_EQ (info.format & SF_FORMAT_SUBMASK, wc.expectedSubFormat);
            EXPECT_EQ (info.samplerate, (int) rate);
            EXPECT_EQ (info.channels, 1);
            EXPECT_EQ (info.frames, frames);

            // sf_get_string returns null when the string is absent; substituting an empty string
            // turns that into a plain mismatch.
            const char* title = sf_get_string (sf, SF_STR_TITLE);
            EXPECT_STREQ (title != nullptr ? title : "", "Kick In");

            std::vector<double> back ((size_t) frames);
            EXPECT_EQ (sf_readf_double (sf, back.data(), frames), frames);
            sf_close (sf);

            double worst = 0.0;

            for (int i = 0; i < frames; ++i)
                worst = std::max (worst, std::abs (back[(size_t) i] - (double) signal[(size_t) i]));

            EXPECT_LE (worst, wc.tolerance);
        }
    }
}

TEST (CafFormat, WriterRefusesWhatItCannotWriteAndLeavesTheStreamToTheCaller)
{
    TamberonCafAudioFormat format;
    juce::MemoryOutputStream stream;
    const juce::StringPairArray none;

    // Each refusal must return null without taking the stream: stereo, a 12-bit depth, a rate of
    // 0, and no stream at all.
    EXPECT_EQ (format.createWriterFor (&stream, 48000.0, 2, 16, none, 0), nullptr);   // stereo
    EXPECT_EQ (format.createWriterFor (&stream, 48000.0, 1, 12, none, 0), nullptr);   // odd depth
    EXPECT_EQ (format.createWriterFor (&stream, 0.0, 1, 16, none, 0), nullptr);       // no rate
    EXPECT_EQ (format.createWriterFor (nullptr, 48000.0, 1, 16, none, 0), nullptr);

    // The stream survives (it is still ours to use).
    EXPECT_TRUE (stream.writeInt (1));
}

TEST (CafFormat, OnlyGenuineCafFilesAreAccepted)
{
    TempFolder temp;
    TamberonCafAudioFormat format;

    // A WAV file, which libsndfile itself would read, is left to the WAV format.
    const auto wav = temp.file ("other.wav");
    {
        SF_INFO info {};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* sf = sf_open (wav.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        ASSERT_NE (sf, nullptr);
        // 1000 silent frames of a 16-bit mono WAV.
        std::vector<short> zeros (1000);
        sf_writef_short (sf, zeros.data(), 1000);
        sf_close (sf);
    }

    auto stream = wav.createInputStream();
    // The delete flag is false, so the stream stays the test's and its position can be checked
    // after the refusal.
    EXPECT_EQ (format.createReaderFor (stream.get(), false), nullptr);
    EXPECT_EQ (stream->getPosition(), 0) << "the stream is handed back where it was";

    // Truncated and damaged CAF files are refused or read without harm, never crash.
    const auto caf = temp.file ("good.caf");
    writeFixture (caf, SF_FORMAT_PCM_24, SF_ENDIAN_BIG, 48000, 2, 5000);
    juce::MemoryBlock bytes;
    // A stereo 24-bit big-endian CAF serves as the source of 200 damaged copies.
    ASSERT_TRUE (caf.loadFileAsData (bytes));

    juce::Random random (42);

    for (int trial = 0; trial < 200; ++trial)
    {
        juce::MemoryBlock damaged (bytes);

        // Even trials cut the file to a random length below its size. Odd trials overwrite 8
        // random bytes within the first 200 bytes of the file.
        if (trial % 2 == 0)
            damaged.setSize ((size_t) random.nextInt ((int) bytes.getSize()));
        else
            for (int k = 0; k < 8; ++k)
                damaged[(size_t) random.nextInt (juce::jmin (200, (int) bytes.getSize()))] = (char) random.nextInt (256);

        std::unique_ptr<juce::AudioFormatReader> reader (
            format.createReaderFor (new juce::MemoryInputStream (damaged, false), true));

        if (reader != nullptr)
        {
            // A reader that opens anyway must read up to 10000 frames without harm. The buffer
            // gets at least one sample even when the length is 0.
            const int toRead = (int) juce::jlimit ((juce::int64) 0, (juce::int64) 10000, reader->lengthInSamples);
            juce::AudioBuffer<float> buffer ((int) reader->numChannels, juce::jmax (1, toRead));
            reader->read (&buffer, 0, toRead, 0, true, true);
            // A length larger than the number of bytes present would mean the reader believed a
            // damaged size.
            EXPECT_LE (reader->lengthInSamples, (juce::int64) damaged.getSize());
        }
    }
}

TEST (CafFormat, AStreamWithoutTheCafMagicNeverReachesLibsndfile)
{
    // Counts what is read, so that the test sees nothing beyond the four magic bytes was looked at
    // (libsndfile would read far more, trying every format it knows, its MP3 decoder included).
    struct CountingStream : public juce::MemoryInputStream
    {
        using juce::MemoryInputStream::MemoryInputStream;

        // Counts every byte handed out by read(); negative returns add nothing.
        int read (void* destination, int maxBytes) override
        {
            const auto got = juce::MemoryInputStream::read (destination, maxBytes);
            bytesRead += juce::jmax (0, got);
            return got;
        }

        juce::int64 bytesRead = 0;
    };

    TempFolder temp;
    const auto wav = temp.file ("other.wav");
    ImportTestSupport::writeSource (wav, 44100, 1000, 1);
    juce::MemoryBlock wavBytes;
    ASSERT_TRUE (wav.loadFileAsData (wavBytes));

    juce::MemoryBlock mp3;
    // Ten header bytes starting with the text ID3, then fifty copies of one eight-byte pattern.
    mp3.append ("ID3\x03\x00\x00\x00\x00\x00\x0a", 10);
    for (int frame = 0; frame < 50; ++frame)
        mp3.append ("\xff\xfb\x90\x64\x00\x00\x00\x00", 8);

    // Each stream is either another format's data or close to the CAF magic without matching it: a
    // wrong fourth byte, too few bytes, or none at all.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> streams {
        { "WAV", wavBytes },
        { "MP3", mp3 },
        { "almost CAF", juce::MemoryBlock ("cafe and more bytes", 19) },
        { "three bytes", juce::MemoryBlock ("caf", 3) },
        { "empty", juce::MemoryBlock() },
    };

    TamberonCafAudioFormat format;

    for (auto& [name, bytes] : streams)
    {
        SCOPED_TRACE (name);
        // The stream is not owned by the reader (the delete flag below is false), so it outlives
        // the refusal and can be inspected.
        CountingStream stream (bytes, false);
        EXPECT_EQ (format.createReaderFor (&stream, false), nullptr);
        EXPECT_LE (stream.bytesRead, 4);
        EXPECT_EQ (stream.getPosition(), 0) << "the stream is handed back where it was";

        // The manager's other formats still get their turn: the WAV bytes read as WAV.
        juce::AudioFormatManager manager;
        TamberonAudioFormats::registerFormats (manager);
        std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (std::make_unique<juce::MemoryInputStream> (bytes, false)));
        // Only the WAV bytes may find a reader in the full manager; every format refuses the other
        // four streams.
        EXPECT_EQ (reader != nullptr, juce::String (name) == "WAV");
    }

    // A stream that is deleted when opening fails is deleted (no leak) also on the magic's refusal.
    EXPECT_EQ (format.createReaderFor (new juce::MemoryInputStream (mp3, true), true), nullptr);
}

TEST (AudioFormats, ManagerRegistersWavFirstAndCafLast)
{
    TempFolder temp;
    juce::AudioFormatManager manager;
    TamberonAudioFormats::registerFormats (manager);

    // Five formats are registered, with WAV first so that it is the default and CAF last so that
    // the manager asks it after the others.
    ASSERT_EQ (manager.getNumKnownFormats(), 5);
    EXPECT_EQ (manager.getDefaultFormat()->getFormatName(), manager.getKnownFormat (0)->getFormatName());
    EXPECT_NE (dynamic_cast<juce::WavAudioFormat*> (manager.getKnownFormat (0)), nullptr);
    EXPECT_NE (dynamic_cast<juce::AiffAudioFormat*> (manager.getKnownFormat (1)), nullptr);
    EXPECT_NE (dynamic_cast<juce::FlacAudioFormat*> (manager.getKnownFormat (2)), nullptr);
    EXPECT_NE (dynamic_cast<juce::OggVorbisAudioFormat*> (manager.getKnownFormat (3)), nullptr);
    EXPECT_NE (dynamic_cast<TamberonCafAudioFormat*> (manager.getKnownFormat (4)), nullptr);

    // A CAF file named like a WAV file is recognised by its contents.
    const auto disguised = temp.file ("disguised.wav");
    // A little-endian float CAF at 88200 Hz is written under a .wav name.
    writeFixture (disguised, SF_FORMAT_FLOAT, SF_ENDIAN_LITTLE, 88200, 1, 17000);
    auto reader = readerFor (manager, disguised);
    ASSERT_NE (reader, nullptr);
    // The format name shows that the contents decided the format, not the extension.
    EXPECT_EQ (reader->getFormatName(), juce::String (TamberonCafAudioFormat::formatName));
    EXPECT_EQ (reader->lengthInSamples, 17000);
}

TEST (AudioFormats, OnlyRegularFilesCount)
{
    TempFolder temp;
    const auto plain = temp.file ("plain.wav");
    ASSERT_TRUE (plain.replaceWithText ("x"));
    const auto fifo = temp.file ("pipe.wav");
    // A named pipe exists on disk but is not a regular file.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_TRUE (TamberonAudioFormats::isRegularFile (plain));
    EXPECT_FALSE (TamberonAudioFormats::isRegularFile (fifo));
    // The folder, a missing file and the device /dev/null must all be refused as well.
    EXPECT_FALSE (TamberonAudioFormats::isRegularFile (temp.folder));
    EXPECT_FALSE (TamberonAudioFormats::isRegularFile (temp.file ("missing.wav")));
    EXPECT_FALSE (TamberonAudioFormats::isRegularFile (juce::File ("/dev/null")));
}

//==============================================================================
// Chunk orders

#include "Formats/TamberonSourceFile.h"

namespace
{
    using Chunk = std::pair<std::string, std::vector<juce::uint8>>;   // type, body

    // Writes the most significant byte first: value 0x0102 in 4 bytes gives 00 00 01 02.
    std::vector<juce::uint8> bigEndian (juce::uint64 value, int bytes)
    {
        std::vector<juce::uint8> b;

        for (int i = bytes - 1; i >= 0; --i)
            b.push_back ((juce::uint8) (value >> (8 * i)));

        return b;
    }

    /** The chunks of a CAF file, in file order. */
    std::vector<Chunk> chunksOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        const auto* b = static_cast<const juce::uint8*> (block.getData());
        std::vector<Chunk> chunks;

        // Skips the 8-byte file header. Each chunk is a 4-byte type, an 8-byte big-endian size and
        // its body, and the walk stops once fewer than 12 bytes remain for a header.
        for (size_t at = 8; at + 12 <= block.getSize();)
        {
            juce::uint64 size = 0;

            for (int i = 0; i < 8; ++i)
                size = (size << 8) | b[at + 4 + (size_t) i];

            // The body is copied by the size just read, so the next chunk starts 12 + size bytes
            // further on.
            chunks.push_back ({ std::string ((const char*) b + at, 4), std::vector<juce::uint8> (b + at + 12, b + at + 12 + size) });
            at += 12 + (size_t) size;
        }

        return chunks;
    }

    /** A CAF file of these chunks in this order; the last one of unknown size ("data" only) when asked. */
    void writeCaf (const juce::File& file, const std::vector<Chunk>& chunks, bool lastOfUnknownSize = false)
    {
        juce::MemoryOutputStream out;
        // Every crafted file gets the same 8-byte file header, which chunksOf skips.
        out.write ("caff\0\1\0\0", 8);

        for (size_t i = 0; i < chunks.size(); ++i)
        {
            out.write (chunks[i].first.data(), 4);
            // An unknown size is written with all 64 bits set. Only the last chunk is given it,
            // since that chunk ends where the file ends.
            const auto size = lastOfUnknownSize && i + 1 == chunks.size() ? ~(juce::uint64) 0 : (juce::uint64) chunks[i].second.size();
            const auto sizeBytes = bigEndian (size, 8);
            out.write (sizeBytes.data(), 8);
            out.write (chunks[i].second.data(), chunks[i].second.size());
        }

        file.deleteFile();
        ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
    }

    // Returns the first chunk of this type. A missing one fails the test and returns an empty
    // chunk, so callers go on with an empty body.
    Chunk find (const std::vector<Chunk>& chunks, const char* type)
    {
        for (auto& c : chunks)
            if (c.first == type)
                return c;

        ADD_FAILURE() << "no " << type << " chunk";
        return {};
    }
}

TEST (CafFormat, EveryChunkOrderTheFormatAllowsIsImported)
{
    // Files of libsndfile's own making, their chunks put in the orders other programs write: ffmpeg's
    // ALAC (desc, chan, kuki in atoms, info, data, then pakt; a description without format flags),
    // the packet table or the cookie after the data, other chunks after the data, and a last data
    // chunk of unknown size. Each is imported and reads sample for sample as the original.
    TempFolder temp;
    const juce::int64 frames = 30000;

    // The chan body is padded with zeros to 12 bytes: the 4-byte layout tag followed by 8 zero
    // bytes.
    const auto chan = Chunk { "chan", bigEndian ((100u << 16) | 1u, 4) };   // mono layout
    auto chanBody = chan.second;
    chanBody.resize (12, 0);
    const Chunk chanChunk { "chan", chanBody };
    // The string is built with an explicit length because of the embedded null bytes. It holds a
    // count of one entry, then a key and a value each ended by a null, 26 bytes in all.
    const std::string infoText ("\0\0\0\1encoder\0Lavf59.27.100\0", 26);
    const Chunk info { "info", std::vector<juce::uint8> (infoText.begin(), infoText.end()) };
    // An unknown chunk type with 21 filler bytes (16 + 5).
    const Chunk unknown { "uuid", std::vector<juce::uint8> (16 + 5, 0x5a) };
    // A free chunk of 100 zero bytes, placed both between and after other chunks below.
    const Chunk freeChunk { "free", std::vector<juce::uint8> (100, 0) };

    struct Source
    {
        const char* name;
        int subFormat;
    };

    for (auto& source : { Source { "alac16", SF_FORMAT_ALAC_16 }, Source { "alac24", SF_FORMAT_ALAC_24 },
                          Source { "alac32", SF_FORMAT_ALAC_32 }, Source { "int16", SF_FORMAT_PCM_16 },
                          Source { "float", SF_FORMAT_FLOAT } })
    {
        const auto original = temp.file (juce::String (source.name) + ".caf");
        // Writes a mono fixture of 30000 frames in the file byte order. Its chunks are the pieces
        // reordered below, and the file itself is the sample reference.
        writeFixture (original, source.subFormat, SF_ENDIAN_FILE, 48000, 1, frames);
        const auto chunks = chunksOf (original);
        // This mask test on the subformat decides which orders are built; the ALAC orders also
        // move the kuki and pakt chunks.
        const bool alac = (source.subFormat & 0xfff0) == 0x0070;

        const auto desc = find (chunks, "desc");
        const auto data = find (chunks, "data");
        std::vector<std::pair<const char*, std::vector<Chunk>>> orders;
        bool unknownSize = false;

        if (alac)
        {
            const auto kuki = find (chunks, "kuki");
            const auto pakt = find (chunks, "pakt");

            // ffmpeg's cookie: a "frma" atom, then the configuration inside an "alac" atom; its
            // description carries no format flags and no bits per channel.
            auto ffmpegCookie = bigEndian (12, 4);
            for (auto* text : { "frma", "alac" })
                ffmpegCookie.insert (ffmpegCookie.end(), text, text + 4);
            const auto atomSize = bigEndian (12 + kuki.second.size(), 4);
            ffmpegCookie.insert (ffmpegCookie.end(), atomSize.begin(), atomSize.end());
            ffmpegCookie.insert (ffmpegCookie.end(), { 'a', 'l', 'a', 'c', 0, 0, 0, 0 });
            ffmpegCookie.insert (ffmpegCookie.end(), kuki.second.begin(), kuki.second.end());
            auto ffmpegDesc = desc;
            std::fill (ffmpegDesc.second.begin() + 12, ffmpegDesc.second.begin() + 16, 0);   // format flags
            std::fill (ffmpegDesc.second.begin() + 28, ffmpegDesc.second.begin() + 32, 0);   // bits per channel

            // In the second order only the packet table follows the data, and in the third the
            // cookie follows it too. The fourth surrounds the data chunk with every other chunk
            // and ends with a free chunk.
            orders = {
                { "ffmpeg", { ffmpegDesc, chanChunk, { "kuki", ffmpegCookie }, info, data, pakt } },
                { "packet table after the data", { desc, kuki, data, pakt } },
                { "cookie and packet table after the data", { desc, data, pakt, kuki } },
                { "other chunks between", { desc, info, pakt, unknown, kuki, freeChunk, data, freeChunk } },
            };
        }
        else
        {
            // PCM has no cookie or packet table, so only desc, data and the extra chunks are
            // moved.
            orders = {
                { "chunks after the data", { desc, data, info, unknown } },
                { "channel layout and text first", { desc, chanChunk, info, freeChunk, data } },
                { "last data chunk of unknown size", { desc, info, data } },
            };
        }

        for (auto& [what, order] : orders)
        {
            SCOPED_TRACE (juce::String (source.name) + ": " + what);
            // Only the order of that name writes the last chunk's size as unknown, and its last
            // chunk is data.
            unknownSize = juce::String (what) == "last data chunk of unknown size";
            const auto crafted = temp.file (juce::String (source.name) + "-crafted.caf");
            writeCaf (crafted, order, unknownSize);

            // Opens through the source-file path, which gives back a status, a problem text and a
            // reader.
            auto opened = TamberonSourceFile::open (crafted);
            ASSERT_EQ (opened.status, TamberonSourceFile::Status::ok) << opened.problem;
            auto& reader = *opened.reader;
            EXPECT_EQ (reader.lengthInSamples, frames);
            EXPECT_EQ (reader.sampleRate, 48000.0);
            EXPECT_EQ ((int) reader.numChannels, 1);

            ImportTestSupport::GroupEnvironment env;
            juce::AudioBuffer<float> read (1, (int) frames), expected (1, (int) frames);
            ASSERT_TRUE (reader.read (&read, 0, (int) frames, 0, true, false));

            juce::AudioFormatManager manager;
            TamberonAudioFormats::registerFormats (manager);
            // The untouched original, read through the registered formats, is the reference.
            auto reference = readerFor (manager, original);
            ASSERT_NE (reference, nullptr);
            ASSERT_TRUE (reference->read (&expected, 0, (int) frames, 0, true, false));

            // ASSERT stops at the first mismatching frame instead of reporting up to 30000
            // failures.
            for (int i = 0; i < (int) frames; ++i)
                ASSERT_EQ (read.getSample (0, i), expected.getSample (0, i)) << "at " << i;
        }
    }
}

TEST (CafFormat, AlacWrittenByFfmpegIsImported)
{
    // Only where ffmpeg is installed (a Debian package): the crafted files above stand for it elsewhere.
    // ALAC written to a file (the packet table after the data), integers to a pipe (the data's size
    // unknown).
    const juce::File ffmpeg ("/usr/bin/ffmpeg");

    // The test is skipped, not failed, when the program is absent.
    if (! ffmpeg.existsAsFile())
        GTEST_SKIP() << "ffmpeg is not installed";

    TempFolder temp;
    const juce::int64 frames = 30000;
    const auto source = temp.file ("source.wav");
    ImportTestSupport::writeSource (source, 44100, frames, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, true);

    for (auto* name : { "to-file.caf", "piped.caf" })
    {
        SCOPED_TRACE (name);
        const auto target = temp.file (name);
        const bool piped = juce::String (name) == "piped.caf";
        // ffmpeg writes ALAC only where it can seek back; to a pipe, 16-bit integers.
        juce::StringArray arguments { ffmpeg.getFullPathName(), "-loglevel", "error", "-nostdin", "-y", "-i",
                                      source.getFullPathName(), "-c:a", piped ? "pcm_s16be" : "alac", "-f", "caf" };
        arguments.add (piped ? "-" : target.getFullPathName());

        juce::ChildProcess child;
        // Standard output is captured only for the pipe; the file run writes straight to target.
        ASSERT_TRUE (child.start (arguments, piped ? juce::ChildProcess::wantStdOut : 0));

        if (piped)
        {
            // A pipe cannot be sought back: ffmpeg leaves the data chunk's size unknown.
            juce::MemoryOutputStream out;

            // Reads until readProcessOutput returns 0 or less, then saves the collected bytes as
            // the CAF file.
            for (char buffer[65536];;)
            {
                const auto got = child.readProcessOutput (buffer, (int) sizeof (buffer));

                if (got <= 0)
                    break;

                out.write (buffer, (size_t) got);
            }

            ASSERT_TRUE (target.replaceWithData (out.getData(), out.getDataSize()));
        }

        // Allows up to 60 seconds for ffmpeg to end; a non-zero exit fails the run before the file
        // is opened.
        ASSERT_TRUE (child.waitForProcessToFinish (60000));
        ASSERT_EQ (child.getExitCode(), 0u);

        auto opened = TamberonSourceFile::open (target);
        ASSERT_EQ (opened.status, TamberonSourceFile::Status::ok) << opened.problem;
        auto& reader = *opened.reader;
        // Both outputs keep the source's 16 bits: ALAC encoded from the 16-bit source, and the
        // 16-bit integers.
        EXPECT_EQ ((int) reader.bitsPerSample, 16);
        ASSERT_EQ (reader.lengthInSamples, frames);

        // Every sample as the WAV file has it.
        juce::AudioFormatManager manager;
        TamberonAudioFormats::registerFormats (manager);
        auto wav = readerFor (manager, source);
        ASSERT_NE (wav, nullptr);
        juce::AudioBuffer<float> read (1, (int) frames), expected (1, (int) frames);
        ASSERT_TRUE (reader.read (&read, 0, (int) frames, 0, true, false));
        ASSERT_TRUE (wav->read (&expected, 0, (int) frames, 0, true, false));

        for (int i = 0; i < (int) frames; ++i)
            ASSERT_EQ (read.getSample (0, i), expected.getSample (0, i)) << "at " << i;
    }
}
