/*
 * Reads and writes Core Audio Format files through libsndfile, which reaches the JUCE streams only
 * through the virtual I/O adapters InputStreamIO and OutputStreamIO. On reading, createReaderFor
 * first checks the "caff" magic. CafReader then walks the raw chunks with findPatches, opens
 * libsndfile over a stream that overlays the replacement bytes found there, and delivers floats
 * whatever the stored sample type. On writing, createWriterFor picks float or integer from depth
 * and quality option, and CafWriter opens libsndfile for one channel with the matching subformat.
 * Both directions move string metadata through the shared stringKeys table.
 */
#include "Formats/TamberonCafAudioFormat.h"

#include "Util/TamberonText.h"

#include <sndfile.h>

#include <cstring>

#include <cstdio>
#include <vector>

namespace
{
    // Pairs of metadata key and libsndfile string type, in the order libsndfile numbers them.
    struct StringKey
    {
        const char* key;
        int type;
    };

    // Links the metadata key names used by the JUCE reader and writer with libsndfile's string
    // slots. getMetadataKeys lists the same keys in the same order.
    constexpr StringKey stringKeys[] = {
        { "title",       SF_STR_TITLE },
        { "copyright",   SF_STR_COPYRIGHT },
        { "software",    SF_STR_SOFTWARE },
        { "artist",      SF_STR_ARTIST },
        { "comment",     SF_STR_COMMENT },
        { "date",        SF_STR_DATE },
        { "album",       SF_STR_ALBUM },
        { "license",     SF_STR_LICENSE },
        { "tracknumber", SF_STR_TRACKNUMBER },
        { "genre",       SF_STR_GENRE }
    };

    //==============================================================================================
    // libsndfile's virtual I/O over a JUCE stream. Positions are relative to where the stream
    // stood when the file was opened, so a CAF file embedded in a larger stream also works.

    /** Moves a stream (of either direction) to offset from the start, the current position or the
        end (getLength() gives the end, both relative to base); the new position, or -1. */
    template <typename Stream, typename GetLength>
    sf_count_t seekRelative (Stream& stream, juce::int64 base, sf_count_t offset, int whence, GetLength getLength)
    {
        // SEEK_SET takes offset as it is. SEEK_CUR adds the current position relative to base, and
        // SEEK_END adds the length that getLength reports relative to base.
        juce::int64 target = offset;

        if (whence == SEEK_CUR)
            target += stream.getPosition() - base;
        else if (whence == SEEK_END)
            target += getLength();

        // A negative target is refused before the stream is touched. A failed setPosition also
        // yields -1, the value libsndfile takes as a failed seek.
        if (target < 0 || ! stream.setPosition (base + target))
            return -1;

        // The position is read back from the stream rather than taken from target, so libsndfile
        // learns where the stream really stands.
        return stream.getPosition() - base;
    }

    /** Bytes at a place of a file (relative to its start) that it is read with instead of its own. */
    struct CafPatch
    {
        // at is counted from base, the same origin as libsndfile's offsets, so it can be compared
        // with them directly.
        juce::int64 at = 0;
        std::vector<juce::uint8> bytes;
    };

    struct InputStreamIO
    {
        // base is captured here, so every offset libsndfile sees starts at the stream's position
        // at construction.
        explicit InputStreamIO (juce::InputStream& s) : stream (s), base (s.getPosition()) {}

        juce::InputStream& stream;
        const juce::int64 base;

        static InputStreamIO& from (void* user)     { return *static_cast<InputStreamIO*> (user); }

        static sf_count_t getLength (void* user)
        {
            auto& io = from (user);
            const auto total = io.stream.getTotalLength();
            // An unknown total length is reported to libsndfile as -1. A stream whose total length
            // is less than base counts as length 0.
            return total < 0 ? -1 : juce::jmax ((juce::int64) 0, total - io.base);
        }

        static sf_count_t seek (sf_count_t offset, int whence, void* user)
        {
            auto& io = from (user);
            return seekRelative (io.stream, io.base, offset, whence, [user] { return getLength (user); });
        }

        static sf_count_t read (void* dest, sf_count_t count, void* user)
        {
            auto& io = from (user);
            auto* out = static_cast<char*> (dest);
            // start is taken before reading, so that patches can be matched against the byte range
            // this call fills.
            const auto start = io.stream.getPosition() - io.base;
            sf_count_t done = 0;

            while (done < count)
            {
                // Reads at most 1 GiB per call, since InputStream::read takes an int count. A read
                // of 0 or less ends the loop and leaves a short count at the end of the stream.
                const auto want = (int) juce::jmin ((sf_count_t) (1 << 30), count - done);
                const auto got = io.stream.read (out + done, want);

                if (got <= 0)
                    break;

                done += got;
            }

            // The bytes read where a replacement lies are the replacement's.
            for (auto& patch : io.patches)
                for (sf_count_t i = juce::jmax ((sf_count_t) 0, (sf_count_t) (patch.at - start));
                     i < done && start + i < patch.at + (sf_count_t) patch.bytes.size(); ++i)
                    out[i] = (char) patch.bytes[(size_t) (start + i - patch.at)];

            // Patches change bytes, never the count. For example, a 4-byte patch at 32 and a
            // 100-byte read starting at 30 overwrite out[2] to out[5]. Reads ending before 32 or
            // starting at 36 or later are untouched.
            return done;
        }

        /** Bytes the file is read with instead of its own. */
        std::vector<CafPatch> patches;

        // Reports no bytes written, since libsndfile opens this adapter for reading only.
        static sf_count_t write (const void*, sf_count_t, void*)   { return 0; }

        static sf_count_t tell (void* user)
        {
            auto& io = from (user);
            return io.stream.getPosition() - io.base;
        }

        // The callbacks are listed in the field order of SF_VIRTUAL_IO: length, seek, read, write,
        // tell.
        static SF_VIRTUAL_IO callbacks()    { return { getLength, seek, read, write, tell }; }
    };

    struct OutputStreamIO
    {
        explicit OutputStreamIO (juce::OutputStream& s) : stream (s), base (s.getPosition()) {}

        juce::OutputStream& stream;
        const juce::int64 base;
        juce::int64 end = 0;    // the furthest byte written, relative to base

        static OutputStreamIO& from (void* user)    { return *static_cast<OutputStreamIO*> (user); }

        // The length is the furthest byte written, not the current position. Seeking back to
        // rewrite the header therefore does not shrink the length libsndfile sees.
        static sf_count_t getLength (void* user)    { return from (user).end; }

        static sf_count_t seek (sf_count_t offset, int whence, void* user)
        {
            auto& io = from (user);
            // SEEK_END is measured from the furthest byte written, the same value getLength
            // reports.
            return seekRelative (io.stream, io.base, offset, whence, [&io] { return io.end; });
        }

        static sf_count_t read (void*, sf_count_t, void*)   { return 0; }

        static sf_count_t write (const void* data, sf_count_t count, void* user)
        {
            auto& io = from (user);

            // A failed or empty write reports 0 bytes, which libsndfile takes as a failure.
            if (count <= 0 || ! io.stream.write (data, (size_t) count))
                return 0;

            // end only grows. For example, writing 8 bytes at 0 after 1000 bytes of data leaves
            // end at 1000.
            io.end = juce::jmax (io.end, io.stream.getPosition() - io.base);
            return count;
        }

        static sf_count_t tell (void* user)
        {
            auto& io = from (user);
            return io.stream.getPosition() - io.base;
        }

        static SF_VIRTUAL_IO callbacks()    { return { getLength, seek, read, write, tell }; }
    };

    // The depth the reader reports for a libsndfile subformat. ALAC depths report the depth they
    // decode to.
    int bitsPerSampleOf (int format)
    {
        switch (format & SF_FORMAT_SUBMASK)
        {
            case SF_FORMAT_PCM_S8:
            case SF_FORMAT_PCM_U8:   return 8;
            case SF_FORMAT_ALAC_20:  return 20;
            case SF_FORMAT_PCM_24:
            case SF_FORMAT_ALAC_24:  return 24;
            case SF_FORMAT_PCM_32:
            case SF_FORMAT_ALAC_32:
            case SF_FORMAT_FLOAT:    return 32;
            case SF_FORMAT_DOUBLE:   return 64;
            default:                 return 16;   // 16-bit PCM and ALAC, mu-law, A-law
        }
    }

    /** Bytes one sample takes in the file for uncompressed data, 0 for compressed data. */
    int storedBytesPerSample (int format)
    {
        switch (format & SF_FORMAT_SUBMASK)
        {
            case SF_FORMAT_PCM_S8:
            case SF_FORMAT_PCM_U8:
            case SF_FORMAT_ULAW:
            case SF_FORMAT_ALAW:    return 1;
            case SF_FORMAT_PCM_16:  return 2;
            case SF_FORMAT_PCM_24:  return 3;
            case SF_FORMAT_PCM_32:
            case SF_FORMAT_FLOAT:   return 4;
            case SF_FORMAT_DOUBLE:  return 8;
            // Compressed subformats such as ALAC give 0, so the reader applies no byte bound to
            // their length.
            default:                return 0;
        }
    }

    juce::uint32 bigEndian32 (const juce::uint8* b) noexcept
    {
        // Reads the most significant byte first, the order in which CAF stores its fields.
        return ((juce::uint32) b[0] << 24) | ((juce::uint32) b[1] << 16) | ((juce::uint32) b[2] << 8) | b[3];
    }

    std::vector<juce::uint8> bigEndianBytes (juce::uint64 value, int count)
    {
        std::vector<juce::uint8> bytes;

        // Writes the most significant byte first. For example, value 3 with count 4 gives 00 00 00
        // 03.
        for (int i = count - 1; i >= 0; --i)
            bytes.push_back ((juce::uint8) (value >> (8 * i)));

        return bytes;
    }

    /** The ALAC format flags for the bit depth of a magic cookie (after a "frma" atom and an "alac"
        atom header where they are present: frame length (4 bytes), compatible version (1), bit depth
        (1)); zero when it gives none. */
    juce::uint32 alacFlagsOf (const juce::uint8* cookie, int length)
    {
        // Each of "frma" and "alac" found, in that order, moves at past its 12-byte atom header.
        // An atom's name is compared at offset 4, after its 4-byte size.
        int at = 0;

        for (const char* atom : { "frma", "alac" })
            if (at + 12 <= length && std::memcmp (cookie + at + 4, atom, 4) == 0)
                at += 12;

        // The depth byte is the sixth byte past at, after the frame length (4 bytes) and the
        // version (1 byte).
        if (at + 6 > length)
            return 0;

        // For example, a depth byte of 24 gives flags 3. Any depth other than 16, 20, 24 or 32
        // gives 0, and no patch is made.
        switch (cookie[at + 5])
        {
            case 16: return 1;
            case 20: return 2;
            case 24: return 3;
            case 32: return 4;
            default: return 0;
        }
    }

    /** What the file must be read with for libsndfile to take what the format allows and libsndfile
        does not: an ALAC description without format flags (ffmpeg's), whose depth libsndfile takes from
        the flags alone, gets those of its cookie's depth; a last data chunk of unknown size (-1) gets
        the size the file holds. The chunks are walked from the file's start, a bounded number of them. */
    std::vector<CafPatch> findPatches (juce::InputStream& stream, juce::int64 base)
    {
        std::vector<CafPatch> patches;
        // The file header (8 bytes), the description chunk's header (12 bytes) and its 32-byte
        // body are read in one go.
        juce::uint8 head[8 + 12 + 32];   // "caff", version, flags; the description chunk, which comes first

        // A stream that is too short, or whose first chunk is not "desc", gets no patches, and
        // libsndfile judges it unchanged.
        if (! stream.setPosition (base) || stream.read (head, (int) sizeof (head)) != (int) sizeof (head)
            || std::memcmp (head + 8, "desc", 4) != 0)
            return patches;

        // The body starts at 20 with the 8-byte sample rate. The format ID follows at 28 and the
        // format flags at 32.
        const auto flags = bigEndian32 (head + 32);
        // Only flags 1 to 4 are taken as a valid ALAC depth, matching what alacFlagsOf returns.
        // Any other value counts as missing.
        const bool alacWithoutFlags = std::memcmp (head + 28, "alac", 4) == 0 && (flags < 1 || flags > 4);
        const auto total = stream.getTotalLength() - base;
        // The walk starts at the first chunk, just past the 8-byte file header.
        juce::int64 position = 8;

        // At most 1024 chunks are walked, and only while a whole 12-byte chunk header still fits
        // in the stream.
        for (int chunk = 0; chunk < 1024 && position + 12 <= total; ++chunk)
        {
            juce::uint8 header[12];

            if (! stream.setPosition (base + position) || stream.read (header, 12) != 12)
                break;

            // The size is a 64-bit big-endian field. All ones reads as -1, the marker for a data
            // chunk of unknown size.
            const auto size = (juce::int64) (((juce::uint64) bigEndian32 (header + 4) << 32) | bigEndian32 (header + 8));

            if (std::memcmp (header, "kuki", 4) == 0 && alacWithoutFlags && size > 0)
            {
                juce::uint8 cookie[48] = {};
                // At most 48 cookie bytes are read, which covers two atom headers and the depth
                // byte. The rest of the chunk is passed over by the position step below.
                const auto length = (int) juce::jmin<juce::int64> ((juce::int64) sizeof (cookie), size);

                if (stream.read (cookie, length) == length)
                    if (const auto cookieFlags = alacFlagsOf (cookie, length); cookieFlags != 0)
                        patches.push_back ({ 32, bigEndianBytes (cookieFlags, 4) });
            }

            // The patched size is the number of bytes after this chunk's header. For example, a
            // total of 10000 with the chunk at 4000 gives 5988, written over the 8 size bytes at
            // position + 4.
            if (std::memcmp (header, "data", 4) == 0 && size == -1)
            {
                // Only the last chunk may be of unknown size: it runs to the end of the file.
                patches.push_back ({ position + 4, bigEndianBytes ((juce::uint64) (total - position - 12), 8) });
                break;
            }

            // A negative size, or a size that runs past the end of the stream, stops the walk.
            if (size < 0 || size > total - position - 12)
                break;

            // The next chunk starts right after this one's 12-byte header and its body.
            position += 12 + size;
        }

        return patches;
    }

    //==============================================================================================
    class CafReader final : public juce::AudioFormatReader
    {
    public:
        explicit CafReader (juce::InputStream* in)
            : juce::AudioFormatReader (in, TamberonCafAudioFormat::formatName), io (*in)
        {
            // Patches are found first because findPatches moves the stream. The stream is then put
            // back at base before libsndfile opens it.
            io.patches = findPatches (*in, io.base);
            in->setPosition (io.base);
            auto callbacks = InputStreamIO::callbacks();
            SF_INFO info {};
            file = sf_open_virtual (&callbacks, SFM_READ, &info, &io);

            if (file == nullptr)
                return;

            // Refuses any type other than CAF, and headers with no channels, no rate or a negative
            // frame count. The file is closed and set to null, so isOpen reports false.
            if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_CAF
                || info.channels <= 0 || info.samplerate <= 0 || info.frames < 0)
            {
                sf_close (file);
                file = nullptr;
                return;
            }

            sampleRate = info.samplerate;
            numChannels = (unsigned int) info.channels;
            lengthInSamples = info.frames;

            // A damaged header must not promise more frames than the bytes could hold.
            if (const int bytes = storedBytesPerSample (info.format); bytes > 0)
            {
                // available counts every byte from base, header included, so the bound never falls
                // below the true data. For example, 16-bit stereo takes 4 bytes per frame, so
                // 40000 bytes bound a claimed 1000000 frames to 10000.
                const auto available = InputStreamIO::getLength (&io);

                if (available >= 0)
                    lengthInSamples = juce::jmin (lengthInSamples, (juce::int64) (available / (bytes * info.channels)));
            }
            bitsPerSample = (unsigned int) bitsPerSampleOf (info.format);
            // Set for every file because readSamples always writes floats. storesFloat separately
            // records whether the stored samples are float or double, and readsFloatSamples
            // reports it.
            usesFloatingPointData = true;
            storesFloat = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT
                          || (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_DOUBLE;

            // Each libsndfile string present becomes metadata under its table key, decoded through
            // TamberonText from its bytes.
            for (const auto& k : stringKeys)
                if (const auto* text = sf_get_string (file, k.type))
                    metadataValues.set (k.key, TamberonText::fromBytes (text, std::strlen (text)));
        }

        ~CafReader() override
        {
            if (file != nullptr)
                sf_close (file);
        }

        bool isOpen() const noexcept    { return file != nullptr; }

        /** The file's samples are floats (the reader delivers floats whatever they are). */
        bool storesFloat = false;

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            // The base helper zeroes the frames past lengthInSamples and shortens numSamples to
            // the frames that remain.
            clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                               startSampleInFile, numSamples, lengthInSamples);

            if (numSamples <= 0)
                return true;

            // If the seek fails, the whole request is zeroed and the read reports failure.
            if (sf_seek (file, startSampleInFile, SEEK_SET) < 0)
            {
                clearDestination (destChannels, numDestChannels, startOffsetInDestBuffer, 0, numSamples);
                return false;
            }

            const int channels = (int) numChannels;
            // Each read fills about 16384 interleaved floats. Two channels give 8192 frames per
            // read, and any count above 16384 channels still reads 1 frame.
            const int framesPerRead = juce::jmax (1, 16384 / channels);
            interleaved.resize ((size_t) (framesPerRead * channels));

            int done = 0;

            while (done < numSamples)
            {
                const int want = juce::jmin (framesPerRead, numSamples - done);
                // sf_readf_float counts frames, not samples, so got is a number of frames per
                // channel.
                const auto got = (int) sf_readf_float (file, interleaved.data(), want);

                // When the file runs out early, the frames from done to the end of the request are
                // zeroed and the read fails.
                if (got <= 0)
                {
                    clearDestination (destChannels, numDestChannels, startOffsetInDestBuffer, done, numSamples);
                    return false;
                }

                // Deinterleaves into the int buffers as float bits. Requested channels beyond the
                // file's are zeroed, and null channels are skipped.
                for (int c = 0; c < numDestChannels; ++c)
                {
                    if (destChannels[c] == nullptr)
                        continue;

                    auto* dest = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer + done;

                    if (c < channels)
                        for (int i = 0; i < got; ++i)
                            dest[i] = interleaved[(size_t) (i * channels + c)];
                    else
                        juce::FloatVectorOperations::clear (dest, got);
                }

                done += got;
            }

            return true;
        }

    private:
        // from and to are frame indices within the request, and offset is where the request starts
        // in each buffer.
        static void clearDestination (int* const* destChannels, int numDestChannels, int offset, int from, int to)
        {
            for (int c = 0; c < numDestChannels; ++c)
                if (destChannels[c] != nullptr)
                    juce::FloatVectorOperations::clear (reinterpret_cast<float*> (destChannels[c]) + offset + from,
                                                        to - from);
        }

        InputStreamIO io;
        SNDFILE* file = nullptr;
        // The interleaving buffer is reused and resized on each call.
        std::vector<float> interleaved;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CafReader)
    };

    //==============================================================================================
    class CafWriter final : public juce::AudioFormatWriter
    {
    public:
        // The channel count is fixed at one, matching createWriterFor, which refuses any other
        // count.
        CafWriter (juce::OutputStream* out, double rate, int bits, bool asFloat,
                   const juce::StringPairArray& metadata)
            : juce::AudioFormatWriter (out, TamberonCafAudioFormat::formatName, rate, 1u, (unsigned int) bits),
              io (*out)
        {
            usesFloatingPointData = asFloat;

            // An unlisted depth returns before opening, so no file is opened and isOpen reports
            // false.
            int subFormat = SF_FORMAT_PCM_16;

            switch (bits)
            {
                case 8:  subFormat = SF_FORMAT_PCM_S8; break;
                case 16: subFormat = SF_FORMAT_PCM_16; break;
                case 24: subFormat = SF_FORMAT_PCM_24; break;
                case 32: subFormat = asFloat ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_32; break;
                case 64: subFormat = SF_FORMAT_DOUBLE; break;
                default: return;
            }

            auto callbacks = OutputStreamIO::callbacks();
            SF_INFO info {};
            // libsndfile takes the rate as an integer, so 44100.4 Hz is stored as 44100.
            info.samplerate = juce::roundToInt (rate);
            info.channels = 1;
            info.format = SF_FORMAT_CAF | subFormat;
            file = sf_open_virtual (&callbacks, SFM_WRITE, &info, &io);

            if (file == nullptr)
                return;

            // Floats outside -1..1 are written as they are; integers arrive at full 32-bit scale.
            for (const auto& k : stringKeys)
            {
                // Only non-empty values of the table's keys are set. Any other metadata key is
                // left out.
                const auto value = metadata.getValue (k.key, {});

                if (value.isNotEmpty())
                    sf_set_string (file, k.type, value.toRawUTF8());
            }
        }

        ~CafWriter() override
        {
            // sf_close lets libsndfile complete the header before the stream is flushed. output is
            // null after releaseStream.
            if (file != nullptr)
                sf_close (file);

            if (output != nullptr)
                output->flush();
        }

        bool isOpen() const noexcept    { return file != nullptr; }

        /** Hands the stream back to the caller (used when opening failed). */
        void releaseStream() noexcept   { output = nullptr; }

        bool write (const int** samplesToWrite, int numSamples) override
        {
            // Once a write has fallen short, every later write fails too.
            if (file == nullptr || failed)
                return false;

            if (numSamples <= 0)
                return true;

            // Only the first channel is written, since the writer holds one channel.
            if (samplesToWrite == nullptr || samplesToWrite[0] == nullptr)
                return false;

            // In float mode the int buffer is read as floats. In integer mode the samples go to
            // sf_writef_int at full 32-bit scale.
            const auto written = usesFloatingPointData
                ? sf_writef_float (file, reinterpret_cast<const float*> (samplesToWrite[0]), numSamples)
                : sf_writef_int (file, samplesToWrite[0], numSamples);

            // A short count sets failed, which flush then reports as well.
            failed = written != numSamples;
            return ! failed;
        }

        bool flush() override
        {
            if (file == nullptr)
                return false;

            // sf_write_sync pushes libsndfile's pending header and data through the adapter before
            // the stream itself is flushed.
            sf_write_sync (file);
            output->flush();
            return ! failed;
        }

    private:
        OutputStreamIO io;
        SNDFILE* file = nullptr;
        bool failed = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CafWriter)
    };
}

//==================================================================================================
const char* const TamberonCafAudioFormat::formatName = "CAF file";

// Registers the format under formatName with the ".caf" extension.
TamberonCafAudioFormat::TamberonCafAudioFormat()
    : juce::AudioFormat (formatName, ".caf")
{
}

TamberonCafAudioFormat::~TamberonCafAudioFormat() = default;

juce::Array<int> TamberonCafAudioFormat::getPossibleSampleRates()
{
    // The rates offered for writing. The program's own accepted rates are checked elsewhere.
    return { 8000, 11025, 12000, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000 };
}

juce::Array<int> TamberonCafAudioFormat::getPossibleBitDepths()
{
    // A 64-bit depth is always written as double floats.
    return { 8, 16, 24, 32, 64 };
}

juce::StringArray TamberonCafAudioFormat::getQualityOptions()
{
    // Index 1 is integerQualityOption. Any other index keeps 32-bit samples as floats.
    return { "Float", "Integer" };
}

const juce::StringArray& TamberonCafAudioFormat::getMetadataKeys()
{
    // The list is built once from stringKeys on first use.
    static const juce::StringArray keys = []
    {
        juce::StringArray result;

        for (const auto& k : stringKeys)
            result.add (k.key);

        return result;
    }();

    return keys;
}

bool TamberonCafAudioFormat::readsFloatSamples (const juce::AudioFormatReader& reader)
{
    // A reader of any other class gives false.
    const auto* caf = dynamic_cast<const CafReader*> (&reader);
    return caf != nullptr && caf->storesFloat;
}

juce::AudioFormatReader* TamberonCafAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                                  bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    const auto startPosition = sourceStream->getPosition();

    // Only a CAF stream goes on to libsndfile, which would otherwise try every format it knows on it.
    char magic[4] = {};
    // The four magic bytes are read and then the stream is put back, so the chosen reader starts
    // at the file's start.
    const bool isCaf = sourceStream->read (magic, 4) == 4 && std::memcmp (magic, "caff", 4) == 0;
    sourceStream->setPosition (startPosition);

    if (! isCaf)
    {
        if (deleteStreamIfOpeningFails)
            delete sourceStream;

        return nullptr;
    }

    // The reader takes the stream. If opening fails, what happens to the stream is settled below.
    auto reader = std::make_unique<CafReader> (sourceStream);

    if (reader->isOpen())
        return reader.release();

    // The reader must not take the stream with it when opening failed and the caller keeps it;
    // the caller gets it back where it was, ready for the next format to try.
    if (! deleteStreamIfOpeningFails)
    {
        // Nulling input stops the base destructor from deleting a stream the caller still owns.
        // When the caller allows deletion, destroying the reader deletes the stream.
        reader->input = nullptr;
        reader.reset();
        sourceStream->setPosition (startPosition);
    }

    return nullptr;
}

juce::AudioFormatWriter* TamberonCafAudioFormat::createWriterFor (juce::OutputStream* streamToWriteTo,
                                                                  double sampleRateToUse,
                                                                  unsigned int numberOfChannels,
                                                                  int bitsPerSample,
                                                                  const juce::StringPairArray& metadataValues,
                                                                  int qualityOptionIndex)
{
    // Refuses a missing stream, any channel count other than one, rates below 1 Hz or above 1 MHz,
    // and depths missing from getPossibleBitDepths.
    if (streamToWriteTo == nullptr || numberOfChannels != 1 || sampleRateToUse < 1.0
        || sampleRateToUse > 1.0e6 || ! getPossibleBitDepths().contains (bitsPerSample))
        return nullptr;

    // 64 bits are always floats, and 32 bits are floats unless integerQualityOption is given.
    // Lower depths are integers.
    const bool asFloat = bitsPerSample == 64 || (bitsPerSample == 32 && qualityOptionIndex != integerQualityOption);
    auto writer = std::make_unique<CafWriter> (streamToWriteTo, sampleRateToUse, bitsPerSample, asFloat,
                                               metadataValues);

    if (writer->isOpen())
        return writer.release();

    // No writer: the caller keeps the stream, as the format interface promises.
    writer->releaseStream();
    return nullptr;
}
