/*
 * Opens an audio file for import and hands back a reader, or the reason it cannot be used.
 * WAV/RF64 and AIFF/AIFF-C files are not given to the framework's readers directly. Their chunks
 * are first walked with bounded reads, and the format and sound chunks are checked. A new header
 * is then built from the format, the metadata chunks that fit the byte and pair budgets, and a
 * data chunk sized to the audio the file actually holds. SplicedInputStream joins that header to
 * the file's audio range, and the framework's WAV or AIFF reader reads the result as one stream.
 * Every other file goes to the registered format manager unchanged.
 */
#include "Formats/TamberonSourceFile.h"

#include "Formats/TamberonAudioFormats.h"
#include "Storage/TamberonFileInputStream.h"
#include "Util/TamberonMessageBox.h"
#include "Util/TamberonPaths.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace
{
    using juce::int64;
    using juce::uint16;
    using juce::uint32;
    using juce::uint64;
    using juce::uint8;

    //==============================================================================
    // Bytes in file order

    uint32 le32 (const uint8* p) noexcept { return (uint32) p[0] | ((uint32) p[1] << 8) | ((uint32) p[2] << 16) | ((uint32) p[3] << 24); }
    // Little-endian readers serve RIFF/RF64 and big-endian ones serve AIFF; each expects its bytes
    // to exist at p.
    uint16 le16 (const uint8* p) noexcept { return (uint16) (p[0] | (p[1] << 8)); }
    // Built from two 32-bit halves, low word first, as RF64's ds64 stores its 64-bit sizes.
    uint64 le64 (const uint8* p) noexcept { return (uint64) le32 (p) | ((uint64) le32 (p + 4) << 32); }
    uint32 be32 (const uint8* p) noexcept { return ((uint32) p[0] << 24) | ((uint32) p[1] << 16) | ((uint32) p[2] << 8) | (uint32) p[3]; }
    uint16 be16 (const uint8* p) noexcept { return (uint16) ((p[0] << 8) | p[1]); }

    // These writers patch counts and sizes into copied chunks and into the rebuilt header in
    // place.
    void putLe32 (uint8* p, uint32 v) noexcept { for (int i = 0; i < 4; ++i) p[i] = (uint8) (v >> (8 * i)); }
    void putBe32 (uint8* p, uint32 v) noexcept { for (int i = 0; i < 4; ++i) p[i] = (uint8) (v >> (8 * (3 - i))); }
    void putBe16 (uint8* p, uint16 v) noexcept { p[0] = (uint8) (v >> 8); p[1] = (uint8) v; }

    // Compares exactly four bytes with no terminator check, so both sides must have four readable
    // bytes.
    bool isId (const uint8* p, const char* id) noexcept { return std::memcmp (p, id, 4) == 0; }

    // Turns a chunk id into text for messages, writing each unprintable byte as '?'; for example
    // the bytes 'f','m','t',0x01 give "fmt?".
    juce::String idText (const uint8* p)
    {
        juce::String text;

        for (int i = 0; i < 4; ++i)
            text << (p[i] >= 0x20 && p[i] < 0x7f ? juce::String::charToString ((juce::juce_wchar) p[i]) : juce::String ("?"));

        return text;
    }

    //==============================================================================
    /** The rebuilt header, then a range of the file (its audio data): what the framework's reader is
        given. Positions past the header map onto the file from dataStart on. */
    class SplicedInputStream final : public juce::InputStream
    {
    public:
        // The file stream is owned from here on; headBytes is the rebuilt header, and the data
        // range is given as the file offset and byte count of the audio.
        SplicedInputStream (juce::MemoryBlock headBytes, std::unique_ptr<juce::InputStream> fileStream,
                            int64 fileDataStart, int64 fileDataBytes)
            : head (std::move (headBytes)), file (std::move (fileStream)), dataStart (fileDataStart),
              dataBytes (fileDataBytes)
        {
        }

        // The length is the header plus dataBytes, not the file's length, so anything the file
        // holds after the audio range is never seen by the reader.
        int64 getTotalLength() override     { return (int64) head.getSize() + dataBytes; }
        bool isExhausted() override         { return position >= getTotalLength(); }
        int64 getPosition() override        { return position; }

        bool setPosition (int64 newPosition) override
        {
            // Out-of-range positions are clamped rather than refused, so this always reports
            // success; a later read at the end yields 0 bytes.
            position = juce::jlimit ((int64) 0, getTotalLength(), newPosition);
            return true;
        }

        int read (void* destination, int numBytes) override
        {
            auto* dest = static_cast<char*> (destination);
            const auto headSize = (int64) head.getSize();
            int done = 0;

            if (numBytes <= 0)
                return 0;

            // Bytes still inside the rebuilt header are copied from memory first; the loop below
            // then continues into the file's audio range.
            if (position < headSize)
            {
                const auto n = (int) std::min<int64> (numBytes, headSize - position);
                std::memcpy (dest, static_cast<const char*> (head.getData()) + position, (size_t) n);
                position += n;
                done += n;
            }

            // Logical positions past the header map to dataStart + (position - headSize): with a
            // 100-byte head and dataStart 5000, position 150 reads file byte 5050. The loop
            // repeats because a file read may return fewer bytes than asked.
            while (done < numBytes && position < getTotalLength())
            {
                const auto n = (int) std::min<int64> (numBytes - done, getTotalLength() - position);

                // The file is re-seeked before every read, so its own position never has to follow
                // this stream's position.
                if (! file->setPosition (dataStart + position - headSize))
                    break;

                const auto got = file->read (dest + done, n);

                // A failed or empty file read ends the call with what was gathered, so the result
                // may be less than numBytes.
                if (got <= 0)
                    break;

                position += got;
                done += got;
            }

            return done;
        }

    private:
        juce::MemoryBlock head;
        std::unique_ptr<juce::InputStream> file;
        const int64 dataStart, dataBytes;
        int64 position = 0;
    };

    //==============================================================================
    /** Reads from the file at given positions; remembers the system's reason when a read fails. */
    struct FileBytes
    {
        // The stream is borrowed, not owned; size is its total length, taken once when the file is
        // opened.
        TamberonFileInputStream& in;
        int64 size;
        // Set only when the stream reports a failure, and never cleared; the chunk walks check it
        // once they finish.
        juce::String readError;

        /** Reads count bytes at position; false (with the reason kept) when they cannot all be read. */
        bool readAt (int64 position, void* destination, int64 count)
        {
            if (count <= 0)
                return true;

            // Ranges outside 0..size are refused without touching the stream and without setting
            // readError, so a chunk that claims bytes past the end does not count as a read
            // failure.
            if (position < 0 || position + count > size || ! in.setPosition (position))
                return false;

            auto* dest = static_cast<char*> (destination);
            int64 got = 0;

            while (got < count)
            {
                // Reads in pieces of at most 1 MiB, so each count fits the stream's int parameter.
                const auto n = in.read (dest + got, (int) std::min<int64> (count - got, 1 << 20));

                if (n <= 0)
                    break;

                got += n;
            }

            // A short read caused only by the end of the stream leaves readError empty; only a
            // failed status records the system's message.
            if (got < count && in.getStatus().failed())
                readError = in.getStatus().getErrorMessage();

            return got == count;
        }

        bool readBlock (int64 position, int64 count, juce::MemoryBlock& block)
        {
            // The block is resized even when the read then fails, and a negative count becomes an
            // empty block.
            block.setSize ((size_t) std::max<int64> (count, 0));
            return readAt (position, block.getData(), count);
        }
    };

    //==============================================================================
    /** The metadata chunks a rebuilt header keeps, and what the limits cut of them. */
    class MetadataKeeper
    {
    public:
        /** Bytes a chunk may still take. */
        int64 bytesLeft() const noexcept     { return TamberonSourceFile::maxMetadataBytes - bytesKept; }

        /** Whole items (cue points, loops, labels, markers) of pairsPerItem pairs that the pair budget
            still takes, of wanted. */
        int itemsThatFit (int wanted, int pairsPerItem) const noexcept
        {
            // Integer division counts whole items: with 10 pairs left and 6 pairs per item, one
            // item fits. A negative wanted count gives 0.
            return std::max (0, std::min (wanted, pairsLeft / pairsPerItem));
        }

        // Callers pass only pair counts that itemsThatFit has just allowed, which keeps pairsLeft
        // from going below zero.
        void usePairs (int pairs) noexcept   { pairsLeft -= pairs; }

        /** Notes that kind lost items to the pair budget: kept of present. */
        void noteCut (const char* kind, int kept, int present)
        {
            // Counts add up per kind across chunks, so two cue chunks that are both cut are
            // reported as one total.
            if (kept < present)
            {
                auto& counts = cuts[kind];
                counts.first += kept;
                counts.second += present;
            }
        }

        /** A chunk left out whole: it did not fit into the bytes kept for metadata. */
        void noteLeftOut (const juce::String& id, int64 bytes)
        {
            leftOut.add ("its " + id.trim() + " chunk (" + juce::String (bytes) + " bytes) left out, more than the "
                         + juce::String (TamberonSourceFile::maxMetadataBytes) + " bytes of metadata kept");
        }

        /** A chunk left out because the framework's reader could not parse it safely. */
        void noteUnreadable (const juce::String& id)
        {
            leftOut.add ("its " + id.trim() + " chunk left out, nested too deeply to read");
        }

        /** Appends a chunk to the kept ones, with its (even-padded) size. */
        void keep (const char* id, const void* data, size_t size, bool bigEndianSizes)
        {
            // The size field records the unpadded size, while bytesKept also counts the 8-byte
            // header and the pad byte: a 5-byte chunk costs 14 bytes of the budget.
            const auto start = chunks.getSize();
            uint8 header[8];
            std::memcpy (header, id, 4);

            if (bigEndianSizes)
                putBe32 (header + 4, (uint32) size);
            else
                putLe32 (header + 4, (uint32) size);

            chunks.append (header, 8);
            chunks.append (data, size);

            // Appending the one-byte string "" adds its terminating zero, which serves as the pad
            // byte for an odd size.
            if ((size & 1) != 0)
                chunks.append ("", 1);

            bytesKept += (int64) (chunks.getSize() - start);
        }

        const juce::MemoryBlock& getChunks() const noexcept   { return chunks; }

        juce::String note() const
        {
            juce::StringArray parts;

            // The std::map visits kinds in sorted key order, so the note lists cuts alphabetically
            // by kind, followed by the chunks left out.
            for (auto& [kind, counts] : cuts)
                parts.add (juce::String (counts.first) + " of " + juce::String (counts.second) + " " + kind
                           + " kept, as many as a group file holds for a track");

            parts.addArray (leftOut);

            // Returns an empty string when nothing was cut or left out.
            return parts.isEmpty() ? juce::String() : "metadata cut: " + parts.joinIntoString ("; ");
        }

    private:
        juce::MemoryBlock chunks;
        int64 bytesKept = 0;
        int pairsLeft = TamberonSourceFile::maxCountedMetadataPairs;
        std::map<juce::String, std::pair<int, int>> cuts;
        juce::StringArray leftOut;
    };

    /** True when XML text nests no deeper than the framework's recursive parser can safely follow. */
    bool nestsShallowly (const juce::MemoryBlock& text)
    {
        // Counts depth by scanning bytes, not by parsing XML: "<a><b/></a>" goes to 1, 2, back to
        // 1 at "/>", then 0 at "</". Processing instructions and "<!" declarations do not count as
        // depth.
        constexpr int maxDepth = 64;
        const auto* p = static_cast<const uint8*> (text.getData());
        const auto n = text.getSize();
        int depth = 0;

        // The last byte is never examined as a pair start, and empty or one-byte text passes.
        for (size_t i = 0; i + 1 < n; ++i)
        {
            if (p[i] == '<' && p[i + 1] == '/')
                depth = std::max (0, depth - 1);
            else if (p[i] == '/' && p[i + 1] == '>')
                depth = std::max (0, depth - 1);
            else if (p[i] == '<' && p[i + 1] != '?' && p[i + 1] != '!' && ++depth > maxDepth)
                return false;
        }

        return true;
    }

    //==============================================================================
    /** What the walk of a file's chunks found. */
    struct Rebuilt
    {
        juce::MemoryBlock head;   // the rebuilt header, up to the audio data
        int64 dataStart = 0;      // where the audio data starts in the file
        int64 dataBytes = 0;      // the bytes of audio data handed to the reader
        juce::String problem;     // why the file cannot be used
        // Describes what the metadata budgets cut; empty when everything was kept.
        juce::String metadataNote;
    };

    /** The sample formats the framework's readers handle. */
    bool isReadableDepth (int bits) noexcept   { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

    juce::String unreadableDepth (int bits)
    {
        return juce::String (bits) + "-bit samples, which the program does not read";
    }

    juce::String claimsChannels (int channels)
    {
        return "damaged header: claims " + juce::String (channels) + " channels";
    }

    /** A header whose audio data runs past the end of the file: taken at what the file holds (a
        recording cut short by a crash), unless that is too short to import while the claim is not:
        then the header lies about the size. */
    juce::String checkDataSize (uint64 claimedBytes, int64 presentBytes, int bytesPerFrame)
    {
        // A claim is refused only when three things hold together: it exceeds what is present,
        // what is present is under waveformPoints frames, and the claim itself reaches that size.
        // In every other case an empty string lets the file through at its present size.
        const auto minimumBytes = (uint64) TbgFormat::waveformPoints * (uint64) bytesPerFrame;

        if (claimedBytes > (uint64) presentBytes && (uint64) presentBytes < minimumBytes && claimedBytes >= minimumBytes)
            return "damaged header: claims " + juce::String ((juce::int64) std::min<uint64> (claimedBytes, (uint64) std::numeric_limits<int64>::max()))
                   + " bytes of audio, the file holds " + juce::String (presentBytes);

        return {};
    }

    //==============================================================================
    // WAV: RIFF and RF64

    /** The cue chunk cut to the cue points its bytes hold and the pair budget takes. */
    void keepWavCue (MetadataKeeper& keeper, const juce::MemoryBlock& bytes, int64 presentBytes)
    {
        // A cue chunk is a 4-byte count followed by 24-byte cue points.
        if (bytes.getSize() < 4)
            return;

        const auto* p = static_cast<const uint8*> (bytes.getData());
        // The claimed count is limited to the points the chunk's bytes in the file could hold: a
        // claim of 10 points with 100 bytes present gives (100 - 4) / 24 = 4.
        const auto present = (int) std::min<uint64> (le32 (p), (uint64) (presentBytes - 4) / 24);
        // Each cue point costs 6 pairs, and kept is also limited to the points actually read,
        // since the read may have been cut at bytesLeft.
        const auto kept = std::min (keeper.itemsThatFit (present, 6), (int) ((bytes.getSize() - 4) / 24));
        keeper.noteCut ("cue points", kept, present);
        keeper.usePairs (6 * kept);

        // The count and the kept points are copied, then the count is rewritten so the reader sees
        // only what the chunk holds.
        juce::MemoryBlock chunk (p, 4 + (size_t) kept * 24);
        putLe32 (static_cast<uint8*> (chunk.getData()), (uint32) kept);
        keeper.keep ("cue ", chunk.getData(), chunk.getSize(), false);
    }

    /** The sampler chunk cut to the loops its bytes hold and the pair budget takes. */
    void keepWavSampler (MetadataKeeper& keeper, const juce::MemoryBlock& bytes, int64 presentBytes)
    {
        // The sampler chunk has 36 fixed bytes, with the loop count at offset 28, followed by
        // 24-byte loops.
        constexpr size_t fixedBytes = 36;

        if (bytes.getSize() < fixedBytes)
            return;

        const auto* p = static_cast<const uint8*> (bytes.getData());
        // As with cue points, the claimed loop count is limited to what the chunk's present bytes
        // could hold.
        const auto present = (int) std::min<uint64> (le32 (p + 28), (uint64) (presentBytes - (int64) fixedBytes) / 24);
        const auto kept = std::min (keeper.itemsThatFit (present, 6), (int) ((bytes.getSize() - fixedBytes) / 24));
        keeper.noteCut ("sample loops", kept, present);
        keeper.usePairs (6 * kept);

        juce::MemoryBlock chunk (p, fixedBytes + (size_t) kept * 24);
        // The loop count in the copy is rewritten to match the loops kept.
        putLe32 (static_cast<uint8*> (chunk.getData()) + 28, (uint32) kept);
        keeper.keep ("smpl", chunk.getData(), chunk.getSize(), false);
    }

    /** An associated-data list: the labels, notes and text regions whose sizes the reader can follow,
        as many as the pair budget takes. */
    void keepWavAssociatedData (MetadataKeeper& keeper, const uint8* p, size_t size)
    {
        // The rebuilt list starts with its list type; kept sub-chunks are appended after it.
        juce::MemoryBlock chunk ("adtl", 4);
        int present = 0, kept = 0;

        // Each sub-chunk is a 4-byte id, a 4-byte length, and content padded to an even size.
        for (size_t pos = 4; pos + 8 <= size;)
        {
            const auto length = (size_t) le32 (p + pos + 4);

            // A length that would run past the list ends the walk. The check is written as size -
            // pos - 8 so it cannot overflow.
            if (length > size - pos - 8)
                break;

            const bool text = isId (p + pos, "labl") || isId (p + pos, "note");
            const bool region = isId (p + pos, "ltxt");

            // labl and note items need their 4-byte cue id, and ltxt needs its 20 fixed bytes;
            // shorter items and other ids are skipped and not counted as present.
            if ((text && length >= 4) || (region && length >= 20))
            {
                ++present;
                // A label or note costs 2 pairs, and a text region costs 8.
                const int pairs = text ? 2 : 8;

                // Items are taken first come, one at a time, so once a region no longer fits, a
                // later label needing only 2 pairs can still be kept.
                if (keeper.itemsThatFit (1, pairs) == 1)
                {
                    keeper.usePairs (pairs);
                    ++kept;
                    chunk.append (p + pos, 8 + length);

                    if ((length & 1) != 0)
                        chunk.append ("", 1);
                }
            }

            // Moves past the content and its pad byte; if the pad lies beyond size, the loop
            // condition ends the walk.
            pos += 8 + length + (length & 1);
        }

        keeper.noteCut ("cue labels", kept, present);

        // An associated-data list with nothing kept is not written at all.
        if (kept > 0)
            keeper.keep ("LIST", chunk.getData(), chunk.getSize(), false);
    }

    void keepWavList (MetadataKeeper& keeper, const juce::MemoryBlock& bytes)
    {
        if (bytes.getSize() < 4)
            return;

        const auto* p = static_cast<const uint8*> (bytes.getData());

        // INFO lists are kept whole in either case of the id; lists of any other type are dropped
        // without a note.
        if (isId (p, "INFO") || isId (p, "info"))
            keeper.keep ("LIST", p, bytes.getSize(), false);
        else if (isId (p, "adtl"))
            keepWavAssociatedData (keeper, p, bytes.getSize());
    }

    /** A metadata chunk of fixed content: kept as far as the reader reads it. */
    void keepWavFixed (MetadataKeeper& keeper, const char* id, const juce::MemoryBlock& bytes, size_t readerBytes)
    {
        // Content beyond what the reader parses is dropped, so only readerBytes (at most) go into
        // the header.
        keeper.keep (id, bytes.getData(), std::min (bytes.getSize(), readerBytes), false);
    }

    Rebuilt rebuildWav (FileBytes& file, const uint8* riffHeader, bool rf64)
    {
        Rebuilt result;
        MetadataKeeper keeper;
        // The RIFF size counts from byte 8, so the end it declares is that size plus 8.
        const auto declaredRiffEnd = (int64) le32 (riffHeader + 4) + 8;

        // A RIFF size that the file cannot hold, or one too small to hold anything, is not followed (a
        // writer that stopped early leaves one or the other); chunks are then looked for up to the end.
        const auto scanEnd = (! rf64 && declaredRiffEnd >= 20 && declaredRiffEnd <= file.size) ? declaredRiffEnd : file.size;

        juce::MemoryBlock format;
        uint64 dataSize64 = 0;
        bool hasDataSize64 = false;
        // A value of -1 means no data chunk has been seen yet.
        int64 dataStart = -1;
        uint64 claimedData = 0;
        // The first chunk follows the 12-byte RIFF/RF64 header.
        int64 position = 12;

        // maxChunks bounds the walk, and it also stops when no room is left for another 8-byte
        // chunk header.
        for (int n = 0; n < TamberonSourceFile::maxChunks && position + 8 <= scanEnd; ++n)
        {
            uint8 header[8];

            if (! file.readAt (position, header, 8))
                break;

            const auto contentStart = position + 8;
            uint64 declared = le32 (header + 4);

            // In RF64, a data size of 0xffffffff means the real size is in ds64; it is used only
            // when a ds64 chunk was read.
            if (rf64 && isId (header, "data") && declared == 0xffffffff && hasDataSize64)
                declared = dataSize64;

            // scanEnd never passes file.size, so the remainder is never negative; present is what
            // the file actually holds of the chunk.
            const auto present = (int64) std::min<uint64> (declared, (uint64) (file.size - contentStart));
            juce::MemoryBlock bytes;

            // A chunk of counted items (cue points, loops, labels) is read as far as the bytes kept for
            // metadata reach, and keeps the whole items read; any other is kept whole or left out.
            const bool counted = isId (header, "cue ") || isId (header, "smpl") || isId (header, "LIST");

            // A whole-kept chunk too large for the remaining budget is noted and skipped. Counted
            // chunks are read only up to bytesLeft, and with nothing left they yield an empty
            // block that the keep functions ignore.
            auto readMetadata = [&]
            {
                if (! counted && present > keeper.bytesLeft())
                {
                    keeper.noteLeftOut (idText (header), present);
                    return false;
                }

                return file.readBlock (contentStart, std::min (present, keeper.bytesLeft()), bytes);
            };

            // ds64 is honoured only as the first chunk; its data size sits 8 bytes in, after the
            // RIFF size.
            if (rf64 && n == 0 && isId (header, "ds64"))
            {
                uint8 sizes[16];

                if (present >= 16 && file.readAt (contentStart, sizes, 16))
                {
                    dataSize64 = le64 (sizes + 8);
                    hasDataSize64 = true;
                }
            }
            else if (isId (header, "fmt ") && format.isEmpty())
            {
                // Only the first fmt chunk is taken, capped at 256 bytes. A failed read empties
                // the block, so a later fmt chunk may still be taken.
                if (! file.readBlock (contentStart, std::min<int64> (present, 256), format))
                    format.reset();
            }
            else if (isId (header, "data") && dataStart < 0)
            {
                dataStart = contentStart;
                claimedData = declared;
            }
            else if (isId (header, "cue ") || isId (header, "smpl") || isId (header, "LIST") || isId (header, "bext")
                      || isId (header, "iXML") || isId (header, "axml") || isId (header, "inst") || isId (header, "INST")
                      || isId (header, "acid") || isId (header, "Trkn"))
            {
                if (readMetadata())
                {
                    if (isId (header, "cue "))
                        keepWavCue (keeper, bytes, present);
                    else if (isId (header, "smpl"))
                        keepWavSampler (keeper, bytes, present);
                    else if (isId (header, "LIST"))
                        keepWavList (keeper, bytes);
                    else if (isId (header, "inst") || isId (header, "INST"))
                        keepWavFixed (keeper, "inst", bytes, 7);
                    else if (isId (header, "acid"))
                        keepWavFixed (keeper, "acid", bytes, 24);
                    else if ((! isId (header, "iXML") && ! isId (header, "axml")) || nestsShallowly (bytes))
                        keeper.keep (reinterpret_cast<const char*> (header), bytes.getData(), bytes.getSize(), false);
                    else
                        keeper.noteUnreadable (idText (header));
                }
            }

            // The next chunk starts after the content and its pad byte; unsigned 64-bit arithmetic
            // holds RF64 sizes. A chunk that claims past scanEnd ends the walk, so nothing after
            // it is seen.
            const auto next = (uint64) contentStart + declared + (declared & 1);

            if (next > (uint64) scanEnd)
                break;

            position = (int64) next;
        }

        // A read failure anywhere in the walk is reported ahead of any header problem.
        if (file.readError.isNotEmpty())
        {
            result.problem = "cannot be read: " + file.readError;
            return result;
        }

        // The fields read below need the first 16 bytes of the format chunk.
        if (format.getSize() < 16)
        {
            result.problem = "damaged header: no format chunk";
            return result;
        }

        const auto* f = static_cast<const uint8*> (format.getData());
        const int tag = le16 (f);
        const int channels = le16 (f + 2);
        const auto rate = le32 (f + 4);
        const auto bytesPerSecond = le32 (f + 8);
        const int blockAlign = le16 (f + 12);
        const int bits = le16 (f + 14);

        // Tags 1 (integer PCM), 3 (float) and 0xfffe (extensible) pass; the extensible subformat
        // is left to the framework's reader.
        if (tag != 1 && tag != 3 && tag != 0xfffe)
        {
            result.problem = "compressed audio (format 0x" + juce::String::toHexString (tag).paddedLeft ('0', 4)
                             + "), which the program does not read";
            return result;
        }

        // A count of zero, or one over maxChannels, is treated as a damaged header.
        if (channels == 0 || channels > TamberonSourceFile::maxChannels)
        {
            result.problem = claimsChannels (channels);
            return result;
        }

        if (! isReadableDepth (bits))
        {
            result.problem = unreadableDepth (bits);
            return result;
        }

        // The frame size is stated twice more: the block alignment and the byte rate. When both disagree
        // with the channels and the depth, the channel count is not what the file holds.
        const int bytesPerFrame = channels * (bits / 8);

        // The file is refused only when both cross-checks fail. For 2 channels of 16 bits the
        // frame is 4 bytes: a block alignment of 6 still passes if the byte rate equals rate × 4.
        if (blockAlign != bytesPerFrame && (uint64) bytesPerSecond != (uint64) rate * (uint64) bytesPerFrame)
        {
            result.problem = claimsChannels (channels);
            return result;
        }

        if (dataStart < 0)
        {
            result.problem = "damaged header: no audio data";
            return result;
        }

        // The claim is clamped to int64, then to what the file holds after dataStart.
        const auto presentData = std::min<int64> ((int64) std::min<uint64> (claimedData, (uint64) std::numeric_limits<int64>::max()),
                                                  file.size - dataStart);
        result.problem = checkDataSize (claimedData, presentData, bytesPerFrame);

        if (result.problem.isNotEmpty())
            return result;

        // The rebuilt file: the format, the metadata kept, then the audio data as the file holds it.
        const auto dataBytes = presentData - presentData % bytesPerFrame;
        // The metadata buffer already holds complete chunks, with headers and padding.
        const auto& metadata = keeper.getChunks();
        // An RF64 header is built when the total size could exceed what a 32-bit RIFF size holds;
        // 64 bytes allow for the fixed headers.
        const bool needs64 = (uint64) dataBytes + metadata.getSize() + format.getSize() + 64 > 0xfffffff0ull;
        juce::MemoryOutputStream head;

        head.write (needs64 ? "RF64" : "RIFF", 4);
        // The size field is written as 0 here and patched once the header's length is known.
        const auto riffSizeAt = head.getPosition();
        head.writeInt (0);
        head.write ("WAVE", 4);

        int64 ds64At = -1;

        if (needs64)
        {
            // ds64 holds 28 bytes: the RIFF size (patched later), the data size, the frame count
            // and an empty table count.
            head.write ("ds64", 4);
            head.writeInt (28);
            ds64At = head.getPosition();
            head.writeInt64 (0);
            head.writeInt64 (dataBytes);
            head.writeInt64 (dataBytes / bytesPerFrame);
            head.writeInt (0);
        }

        head.write ("fmt ", 4);
        // The fmt size written is the size that was read, so a format chunk longer than 256 bytes
        // is cut to that length.
        head.writeInt ((int) format.getSize());
        head << format;

        if ((format.getSize() & 1) != 0)
            head.writeByte (0);

        // The data chunk's header comes last, so in the spliced stream the audio follows the
        // header directly.
        head << metadata;
        head.write ("data", 4);
        // In RF64, -1 writes 0xffffffff, which points the reader to the size in ds64.
        head.writeInt (needs64 ? -1 : (int) (uint32) dataBytes);

        result.head = head.getMemoryBlock();
        auto* bytes = static_cast<uint8*> (result.head.getData());
        // The RIFF size covers everything after the first 8 bytes, the audio included.
        const auto riffSize = (uint64) result.head.getSize() - 8 + (uint64) dataBytes;

        if (needs64)
        {
            // The RF64 size field is set to 0xffffffff, and the real 64-bit size is split into
            // ds64's low and high words.
            putLe32 (bytes + riffSizeAt, 0xffffffff);
            putLe32 (bytes + ds64At, (uint32) riffSize);
            putLe32 (bytes + ds64At + 4, (uint32) (riffSize >> 32));
        }
        else
        {
            putLe32 (bytes + riffSizeAt, (uint32) riffSize);
        }

        // dataStart is an offset in the original file; SplicedInputStream maps the range after the
        // header onto it.
        result.dataStart = dataStart;
        result.dataBytes = dataBytes;
        result.metadataNote = keeper.note();
        return result;
    }

    //==============================================================================
    // AIFF and AIFF-C

    /** The marker chunk cut to the markers its bytes hold and the pair budget takes. */
    void keepAiffMarkers (MetadataKeeper& keeper, const juce::MemoryBlock& bytes)
    {
        // A marker chunk starts with a 2-byte count.
        if (bytes.getSize() < 2)
            return;

        const auto* p = static_cast<const uint8*> (bytes.getData());
        const int claimed = be16 (p);
        juce::MemoryBlock chunk (p, 2);
        size_t pos = 2;
        int present = 0;

        // Each marker: identifier (2), position (4), a counted text padded to an even size.
        while (present < claimed && pos + 7 <= bytes.getSize())
        {
            // The marker's name is a length byte plus text, padded to an even size: a length of 3
            // gives 6+1+3 = 10 bytes, and a length of 4 gives 6+1+4+1 = 12.
            const size_t textLength = p[pos + 6];
            const size_t size = 6 + 1 + textLength + ((textLength & 1) == 0 ? 1 : 0);

            if (pos + size > bytes.getSize())
                break;

            ++present;
            pos += size;
        }

        // Each marker costs 4 pairs.
        const int kept = keeper.itemsThatFit (present, 4);
        keeper.noteCut ("markers", kept, present);
        keeper.usePairs (4 * kept);

        // The second pass repeats the walk over the first kept markers, which the first pass has
        // already shown fit in the bytes.
        pos = 2;

        for (int i = 0; i < kept; ++i)
        {
            const size_t textLength = p[pos + 6];
            const size_t size = 6 + 1 + textLength + ((textLength & 1) == 0 ? 1 : 0);
            chunk.append (p + pos, size);
            pos += size;
        }

        // The count in the copy is rewritten to match the markers kept.
        putBe16 (static_cast<uint8*> (chunk.getData()), (uint16) kept);
        keeper.keep ("MARK", chunk.getData(), chunk.getSize(), true);
    }

    /** The comment chunk cut to the comments its bytes hold and the pair budget takes. */
    void keepAiffComments (MetadataKeeper& keeper, const juce::MemoryBlock& bytes)
    {
        if (bytes.getSize() < 2)
            return;

        const auto* p = static_cast<const uint8*> (bytes.getData());
        const int claimed = be16 (p);
        size_t pos = 2;
        int present = 0;

        // Each comment: time stamp (4), marker (2), text length (2), the text padded to an even size.
        while (present < claimed && pos + 8 <= bytes.getSize())
        {
            // The text length is big-endian at offset 6: a 5-byte text gives 8+5+1 = 14 bytes.
            const size_t textLength = be16 (p + pos + 6);
            const size_t size = 8 + textLength + (textLength & 1);

            if (pos + size > bytes.getSize())
                break;

            ++present;
            pos += size;
        }

        // Each comment costs 3 pairs.
        const int kept = keeper.itemsThatFit (present, 3);
        keeper.noteCut ("comments", kept, present);
        keeper.usePairs (3 * kept);

        juce::MemoryBlock chunk (p, 2);
        pos = 2;

        for (int i = 0; i < kept; ++i)
        {
            const size_t textLength = be16 (p + pos + 6);
            const size_t size = 8 + textLength + (textLength & 1);
            chunk.append (p + pos, size);
            pos += size;
        }

        putBe16 (static_cast<uint8*> (chunk.getData()), (uint16) kept);
        keeper.keep ("COMT", chunk.getData(), chunk.getSize(), true);
    }

    /** Why an AIFF-C file's compression cannot be read; empty for the uncompressed kinds. */
    juce::String aiffCompressionProblem (const juce::MemoryBlock& common, bool isAifc)
    {
        // A plain AIFF is never compressed, and a common chunk under 22 bytes has no compression
        // type to check.
        if (! isAifc || common.getSize() < 22)
            return {};

        const auto* type = static_cast<const uint8*> (common.getData()) + 18;

        // These types hold uncompressed integer or float samples; any other type is refused.
        if (isId (type, "NONE") || isId (type, "twos") || isId (type, "sowt") || isId (type, "fl32") || isId (type, "FL32"))
            return {};

        return "compressed audio ('" + idText (type) + "'), which the program does not read";
    }

    Rebuilt rebuildAiff (FileBytes& file, const uint8* formHeader)
    {
        Rebuilt result;
        MetadataKeeper keeper;
        const bool isAifc = isId (formHeader + 8, "AIFC");
        // The FORM size is followed only when it is plausible, by the same rule as the RIFF size.
        const auto declaredFormEnd = (int64) be32 (formHeader + 4) + 8;
        const auto scanEnd = (declaredFormEnd >= 20 && declaredFormEnd <= file.size) ? declaredFormEnd : file.size;

        juce::MemoryBlock common, version;
        int64 soundStart = -1;
        uint64 soundDeclared = 0;
        int64 position = 12;

        for (int n = 0; n < TamberonSourceFile::maxChunks && position + 8 <= scanEnd; ++n)
        {
            uint8 header[8];

            if (! file.readAt (position, header, 8))
                break;

            const auto contentStart = position + 8;
            const uint64 declared = be32 (header + 4);
            const auto present = (int64) std::min<uint64> (declared, (uint64) (file.size - contentStart));
            juce::MemoryBlock bytes;

            // Markers and comments are read as far as the bytes kept for metadata reach; any other
            // chunk as far as the reader reads it, whole or not at all.
            const bool counted = isId (header, "MARK") || isId (header, "COMT");

            // readerBytes caps the read at what the reader parses; a whole-kept chunk that still
            // does not fit the budget is noted and skipped.
            auto readMetadata = [&] (int64 readerBytes)
            {
                const auto wanted = std::min (present, readerBytes);

                if (! counted && wanted > keeper.bytesLeft())
                {
                    keeper.noteLeftOut (idText (header), present);
                    return false;
                }

                return file.readBlock (contentStart, std::min (wanted, keeper.bytesLeft()), bytes);
            };

            if (isId (header, "COMM") && common.isEmpty())
            {
                // The common chunk is capped at 64 bytes: 18 hold the basic fields, and 22 include
                // the AIFF-C compression type.
                if (! file.readBlock (contentStart, std::min<int64> (present, 64), common))
                    common.reset();
            }
            else if (isId (header, "FVER") && version.isEmpty())
            {
                // The version chunk is kept only when all 4 of its bytes are read.
                if (! file.readBlock (contentStart, std::min<int64> (present, 4), version))
                    version.reset();
            }
            else if (isId (header, "SSND") && soundStart < 0)
            {
                // Only the first sound chunk is used; its offset header is read later.
                soundStart = contentStart;
                soundDeclared = declared;
            }
            else if (isId (header, "MARK") && readMetadata (present))
                keepAiffMarkers (keeper, bytes);
            else if (isId (header, "COMT") && readMetadata (present))
                keepAiffComments (keeper, bytes);
            else if (isId (header, "INST") && readMetadata (20))
                keeper.keep ("INST", bytes.getData(), bytes.getSize(), true);
            else if (isId (header, "basc") && readMetadata (128))
                keeper.keep ("basc", bytes.getData(), bytes.getSize(), true);
            else if (isId (header, "cate") && present >= 4 && readMetadata (present))
                keeper.keep ("cate", bytes.getData(), bytes.getSize(), true);

            // The next chunk starts after the content and its pad byte; a chunk that claims past
            // scanEnd ends the walk.
            const auto next = (uint64) contentStart + declared + (declared & 1);

            if (next > (uint64) scanEnd)
                break;

            position = (int64) next;
        }

        if (file.readError.isNotEmpty())
        {
            result.problem = "cannot be read: " + file.readError;
            return result;
        }

        if (common.getSize() < 18)
        {
            result.problem = "damaged header: no COMM chunk";
            return result;
        }

        auto* c = static_cast<uint8*> (common.getData());
        const int channels = be16 (c);
        // The frame count is big-endian at offset 2; the sample rate that follows is left to the
        // framework's reader.
        const auto claimedFrames = (uint64) be32 (c + 2);
        const int bits = be16 (c + 6);

        // Compression is checked before the channel count and the sample depth.
        result.problem = aiffCompressionProblem (common, isAifc);

        if (result.problem.isNotEmpty())
            return result;

        if (channels == 0 || channels > TamberonSourceFile::maxChannels)
        {
            result.problem = claimsChannels (channels);
            return result;
        }

        if (! isReadableDepth (bits))
        {
            result.problem = unreadableDepth (bits);
            return result;
        }

        if (soundStart < 0)
        {
            result.problem = "damaged header: no audio data";
            return result;
        }

        // The sound chunk: offset (4) and block size (4), the offset's skipped bytes, then the frames.
        uint8 soundHeader[8] {};

        // The sound chunk begins with its offset and block size; failing to read them means the
        // audio cannot be located.
        if (! file.readAt (soundStart, soundHeader, 8))
        {
            result.problem = file.readError.isNotEmpty() ? "cannot be read: " + file.readError
                                                         : juce::String ("damaged header: no audio data");
            return result;
        }

        const int bytesPerFrame = channels * (bits / 8);
        // The audio starts after the 8-byte sound header and the bytes its offset says to skip.
        const auto dataStart = soundStart + 8 + (int64) be32 (soundHeader);
        // The bytes left for frames are the declared size minus the header and the offset, or 0
        // when the offset claims more than the chunk.
        const auto soundBytes = soundDeclared >= 8 + (uint64) be32 (soundHeader) ? soundDeclared - 8 - be32 (soundHeader) : 0;
        // For example, 1000 stereo 16-bit frames claim 4000 bytes; a sound chunk holding 3000
        // makes the claim 3000.
        const auto claimedBytes = std::min<uint64> (claimedFrames * (uint64) bytesPerFrame, soundBytes);
        // What is present is further limited by the file's end, and is 0 when dataStart lies past
        // it.
        const auto presentBytes = std::max<int64> (0, std::min<int64> ((int64) claimedBytes, file.size - dataStart));

        // The claim that counts is what both the common chunk and the sound chunk say; a file that
        // ends early is taken at what it holds.
        result.problem = checkDataSize (claimedBytes, presentBytes, bytesPerFrame);

        if (result.problem.isNotEmpty())
            return result;

        // Only whole frames are used, and the frame count in the copied common chunk is patched to
        // match the audio handed over.
        const auto frames = presentBytes / bytesPerFrame;
        const auto dataBytes = frames * bytesPerFrame;
        putBe32 (c + 2, (uint32) frames);

        juce::MemoryOutputStream head;
        head.write ("FORM", 4);
        head.writeInt (0);
        head.write (isAifc ? "AIFC" : "AIFF", 4);

        // Writes a chunk with a big-endian size, padded to an even length.
        auto writeChunk = [&head] (const char* id, const juce::MemoryBlock& content)
        {
            head.write (id, 4);
            head.writeIntBigEndian ((int) content.getSize());
            head << content;

            if ((content.getSize() & 1) != 0)
                head.writeByte (0);
        };

        if (version.getSize() == 4)
            writeChunk ("FVER", version);

        writeChunk ("COMM", common);
        head << keeper.getChunks();
        head.write ("SSND", 4);
        // The offset and block size are written as zero because the skipped bytes are not carried
        // over.
        head.writeIntBigEndian ((int) (uint32) (8 + dataBytes));
        head.writeInt (0);
        head.writeInt (0);

        result.head = head.getMemoryBlock();
        // The FORM size is patched to cover everything after its first 8 bytes, the audio
        // included.
        putBe32 (static_cast<uint8*> (result.head.getData()) + 4, (uint32) (result.head.getSize() - 8 + (uint64) dataBytes));
        result.dataStart = dataStart;
        result.dataBytes = dataBytes;
        result.metadataNote = keeper.note();
        return result;
    }
}

//==============================================================================
juce::String TamberonSourceFile::problemText (const juce::String& path, const juce::String& problem)
{
    // The problem goes in parentheses after the path, or the path stands alone when there is none.
    return problem.isEmpty() ? path : path + " (" + problem + ")";
}

void TamberonSourceFile::Opened::registerWarning (const juce::String& path) const
{
    // Only missing and unusable files register a message; every other status registers nothing.
    if (status == Status::missing)
        TamberonMessageBox::setMessage (path, TamberonMessageBox::missingFile);
    else if (status == Status::unusable)
        TamberonMessageBox::setMessage (problemText (path, problem), TamberonMessageBox::corruptedFile);
}

TamberonSourceFile::Opened TamberonSourceFile::open (const juce::File& file)
{
    Opened opened;

    if (! TamberonPaths::exists (file))
    {
        opened.status = Status::missing;
        return opened;
    }

    if (TamberonPaths::isFolder (file))
    {
        opened.status = Status::folder;
        opened.problem = "a folder, not an audio file";
        return opened;
    }

    // FIFOs, devices and sockets named like audio files would block or never end: refused unopened.
    if (! TamberonAudioFormats::isRegularFile (file))
    {
        opened.problem = "not a regular file";
        return opened;
    }

    auto stream = std::make_unique<TamberonFileInputStream> (file);

    if (stream->failedToOpen())
    {
        opened.problem = "cannot be read: " + stream->getStatus().getErrorMessage();
        return opened;
    }

    // The size is taken once, and every later bounded read checks against it.
    FileBytes bytes { *stream, stream->getTotalLength(), {} };
    uint8 start[12] {};
    // A file shorter than 12 bytes is not a read error; it falls through to the format manager
    // below.
    const bool hasStart = bytes.readAt (0, start, 12);

    if (! hasStart && bytes.readError.isNotEmpty())
    {
        opened.problem = "cannot be read: " + bytes.readError;
        return opened;
    }

    const bool isWav = hasStart && (isId (start, "RIFF") || isId (start, "RF64")) && isId (start + 8, "WAVE");
    const bool isAiff = hasStart && isId (start, "FORM") && (isId (start + 8, "AIFF") || isId (start + 8, "AIFC"));

    // A manager with the program's formats is set up for each call.
    juce::AudioFormatManager formats;
    TamberonAudioFormats::registerFormats (formats);

    if (! isWav && ! isAiff)
    {
        // Formats whose own readers are bounded; a stream none of them takes is no audio we read.
        stream->setPosition (0);
        opened.reader.reset (formats.createReaderFor (std::move (stream)));

        if (opened.reader == nullptr)
            opened.problem = "not audio in a format the program reads";
        else
            opened.status = Status::ok;

        return opened;
    }

    // RF64 files are told apart from RIFF by their first four bytes.
    auto rebuilt = isWav ? rebuildWav (bytes, start, isId (start, "RF64")) : rebuildAiff (bytes, start);

    if (rebuilt.problem.isNotEmpty())
    {
        opened.problem = rebuilt.problem;
        return opened;
    }

    // The WAV or AIFF format is looked up by extension among the registered formats.
    auto* format = formats.findFormatForFileExtension (isWav ? "wav" : "aiff");
    auto spliced = std::make_unique<SplicedInputStream> (std::move (rebuilt.head), std::move (stream),
                                                         rebuilt.dataStart, rebuilt.dataBytes);
    // With false, the reader does not delete the stream on failure, so spliced still owns it; on
    // success it is released to the reader below.
    opened.reader.reset (format != nullptr ? format->createReaderFor (spliced.get(), false) : nullptr);

    if (opened.reader == nullptr)
    {
        // The rates and formats the framework's readers refuse themselves (an AIFF rate that is no
        // number, an extensible format of another kind).
        opened.problem = "not audio in a format the program reads";
        return opened;
    }

    spliced.release();   // the reader owns it now
    opened.status = Status::ok;
    // The note on metadata cuts is passed on only when a reader was made.
    opened.metadataNote = rebuilt.metadataNote;
    return opened;
}
