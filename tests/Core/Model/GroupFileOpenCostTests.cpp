// Opening a group file reads its tail and its overviews, never the audio in its blocks: a group of
// many gigabytes opens in the time and memory its tail and overviews need.
#include <gtest/gtest.h>

#include "GroupTestSupport.h"
#include "Model/Group.h"
#include "Model/TamberonFormatReader.h"
#include "TempFolder.h"

#include <map>

using namespace GroupTestSupport;

namespace
{
    /** Counts the bytes read through it. */
    class CountingStream : public juce::InputStream
    {
    public:
        CountingStream (std::unique_ptr<juce::InputStream> source, juce::int64& bytesRead)
            : input (std::move (source)), count (bytesRead) {}

        juce::int64 getTotalLength() override        { return input->getTotalLength(); }
        bool isExhausted() override                  { return input->isExhausted(); }
        juce::int64 getPosition() override           { return input->getPosition(); }
        bool setPosition (juce::int64 p) override    { return input->setPosition (p); }

        int read (void* destination, int maxBytes) override
        {
            const int n = input->read (destination, maxBytes);
            count += juce::jmax (0, n);
            return n;
        }

    private:
        std::unique_ptr<juce::InputStream> input;
        juce::int64& count;
    };

    /** A track of length samples whose block is reserved but whose samples are never written (a hole
        in the file), with its overviews written; the tail follows the block. */
    Track* addUnwrittenTrack (Group& group, const juce::String& path, juce::int64 length)
    {
        auto* track = new Track (path, 1, false);
        track->header.lengthInSamples = length;
        track->header.sampleRate = 48000.0;
        track->header.bitsPerSample = 24;
        track->header.samplesPerPoint = (juce::int32) (length / 16384);
        track->header.sourceChannels = 1;
        track->metadata.set ("take", "1");

        if (! group.addTrack (track, DrumType::kick, 1))
        {
            delete track;
            return nullptr;
        }

        track->allocateWaveformMem();
        const auto index = group.getTrackIndex (track);
        track->header.dataOffset = group.getTrackFilePointer (index, false);   // its slot, as writeTrack leaves it
        EXPECT_TRUE (group.writeTrackWaveform (group.getFilename(), index, index));
        track->setLoaded (true);
        return track;
    }
}

TEST (GroupFileOpenCost, TheTailIsParsedWithoutReadingTheBlocks)
{
    Environment env;
    auto group = env.newGroup();

    for (int i = 0; i < 3; ++i)
    {
        auto* track = makeTrack (*group, "/rec/t" + juce::String (i) + ".wav", 1000000, i == 1, i + 1);
        ASSERT_NE (track, nullptr);
        track->metadata.set ("key" + juce::String (i), "value " + juce::String (i));
        ASSERT_TRUE (writeTrackAndTail (*group, *track));
    }

    const juce::File file (group->getFilename());
    ASSERT_GT (file.getSize(), 30 * 1000 * 1000);

    juce::int64 bytesRead = 0;
    TamberonFormatReader reader (new CountingStream (file.createInputStream(), bytesRead));

    ASSERT_TRUE (reader.isHeaderOK());
    EXPECT_LT (bytesRead, 64 * 1024) << "of a file of " << file.getSize() << " bytes";

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (reader.getMetadata (i).getValue ("key" + juce::String (i), {}), "value " + juce::String (i));
}

TEST (GroupFileOpenCost, AGroupFileLargerThanTwoGigabytesOpens)
{
    // 600 million samples: a block of 2.4 GB, left as a hole (the file takes little room on disk).
    Environment env;
    auto group = env.newGroup();
    constexpr juce::int64 length = 600000000;
    ASSERT_NE (addUnwrittenTrack (*group, "/rec/Kick In.wav", length), nullptr);
    ASSERT_NE (addUnwrittenTrack (*group, "/rec/Kick Out.wav", 20000), nullptr);
    group->setDescription ("Long take");
    ASSERT_TRUE (group->writeHeader (group->getFilename()));

    const juce::File file (group->getFilename());
    ASSERT_GT (file.getSize(), (juce::int64) 4 * length);

    auto opened = env.openGroup (file.getFullPathName());
    ASSERT_TRUE (opened->isGroupConcrete());
    EXPECT_FALSE (opened->isNameRandom());
    ASSERT_EQ (opened->getNumberOfTracks(), 2);
    EXPECT_EQ (opened->getDescription(), "Long take");
    EXPECT_EQ (opened->getTrackAtIndex (0)->getLengthInSamples(), length);
    EXPECT_TRUE (opened->isTrackLoaded (0));
    EXPECT_TRUE (opened->isTrackLoaded (1));
    EXPECT_EQ (opened->getTrackAtIndex (1)->metadata.getValue ("take", {}), "1");
}

namespace
{
    /** A one-track group file written by the program, its tail then moved gap bytes further (a hole),
        with the records' path and metadata offsets following it: what a write in progress leaves. */
    juce::File withGapBeforeTail (Environment& env, const juce::File& folder, juce::int64 gap,
                                  const juce::String& metadataValue)
    {
        auto group = env.newGroup();
        auto* track = makeTrack (*group, "/rec/Kick.wav", 20000, false, 1);
        track->metadata.set ("take", metadataValue);
        EXPECT_TRUE (writeTrackAndTail (*group, *track));

        auto bytes = readBytes (juce::File (group->getFilename()));
        const size_t tailStart = 4 * 20000 + 65536;
        const auto record = bytes.size() - 24 - 144;
        put64 (bytes, record + 16, u64 (bytes, record + 16) + (juce::uint64) gap);   // path
        put64 (bytes, record + 88, u64 (bytes, record + 88) + (juce::uint64) gap);   // metadata end

        const auto file = folder.getChildFile ("Gap.tbg");
        juce::FileOutputStream out (file);
        out.setPosition (0);
        out.truncate();
        out.write (bytes.data(), tailStart);
        out.setPosition ((juce::int64) tailStart + gap);
        out.write (bytes.data() + tailStart, bytes.size() - tailStart);
        return file;
    }
}

TEST (GroupFileOpenCost, BytesNothingRefersToBeforeTheTailAreNeverRead)
{
    // Two gigabytes of hole between the block and the tail, as an interrupted write of a long track
    // leaves: the track opens, and only its tail and overview are read.
    Environment env;
    TestSupport::TempFolder folder ("gap");
    const auto file = withGapBeforeTail (env, folder.folder, (juce::int64) 2 << 30, "1");

    juce::int64 bytesRead = 0;
    TamberonFormatReader reader (new CountingStream (file.createInputStream(), bytesRead));

    ASSERT_TRUE (reader.isHeaderOK()) << reader.getRefusalReason();
    EXPECT_LT (bytesRead, 256 * 1024);
    EXPECT_EQ (reader.getMetadata (0).getValue ("take", {}), "1");
    EXPECT_EQ (reader.getTrackPath (0), "/rec/Kick.wav");

    auto opened = env.openGroup (file.getFullPathName());
    ASSERT_TRUE (opened->isGroupConcrete());
    EXPECT_TRUE (opened->isTrackLoaded (0));
}

namespace
{
    /** A stream of length bytes that are zero except where patches say: a huge file without the memory. */
    class SparseStream : public juce::InputStream
    {
    public:
        explicit SparseStream (juce::int64 totalLength) : length (totalLength) {}

        void patch (juce::int64 at, const void* data, size_t size)
        {
            const auto* bytes = static_cast<const juce::uint8*> (data);
            patches[at].assign (bytes, bytes + size);
        }

        void patch64 (juce::int64 at, juce::int64 value)
        {
            juce::uint8 bytes[8];
            for (int i = 0; i < 8; ++i)
                bytes[i] = (juce::uint8) ((juce::uint64) value >> (8 * i));
            patch (at, bytes, 8);
        }

        juce::int64 getTotalLength() override        { return length; }
        bool isExhausted() override                  { return position >= length; }
        juce::int64 getPosition() override           { return position; }
        bool setPosition (juce::int64 p) override    { position = juce::jlimit ((juce::int64) 0, length, p); return true; }

        int read (void* destination, int maxBytes) override
        {
            const auto n = (int) juce::jmin ((juce::int64) maxBytes, length - position);
            auto* out = static_cast<juce::uint8*> (destination);
            std::fill_n (out, n, (juce::uint8) 0);

            for (auto& [at, bytes] : patches)
                for (size_t i = 0; i < bytes.size(); ++i)
                    if (at + (juce::int64) i >= position && at + (juce::int64) i < position + n)
                        out[at + (juce::int64) i - position] = bytes[i];

            position += n;
            bytesRead += n;
            return n;
        }

        juce::int64 bytesRead = 0;

    private:
        juce::int64 length, position = 0;
        std::map<juce::int64, std::vector<juce::uint8>> patches;
    };

    /** A one-track group file whose track carries pairs metadata pairs, each value valueBytes long
        (zeros, never stored): its image as a sparse stream. */
    std::unique_ptr<SparseStream> fileWithLargeMetadata (int pairs, juce::int64 valueBytes)
    {
        constexpr juce::int64 length = 16384;
        const auto blockSize = TbgFormat::blockSize (length, false);

        // Forwards from the end of the block: each pair's key, its length, its value, its length; then
        // the count, the path, the description, the row order, the record and the last 24 bytes.
        juce::int64 at = blockSize;
        std::vector<std::pair<juce::int64, juce::int64>> lengths;

        for (int p = 0; p < pairs; ++p)
        {
            lengths.push_back ({ at + 1, 1 });
            at += 1 + 8;
            lengths.push_back ({ at + valueBytes, valueBytes });
            at += valueBytes + 8;
        }

        const auto countAt = at;
        const auto metadataEnd = at + 8;
        const auto pathAt = metadataEnd;
        const auto descriptionLengthAt = pathAt + 2 + 8;
        const auto rowOrderAt = descriptionLengthAt + 8;
        const auto recordAt = rowOrderAt + 4;
        const auto total = recordAt + 144 + 24;

        auto stream = std::make_unique<SparseStream> (total);

        for (int p = 0; p < pairs; ++p)
            stream->patch (lengths[(size_t) (2 * p)].first - 1, "k", 1);

        for (auto& [position, size] : lengths)
            stream->patch64 (position, size);

        stream->patch64 (countAt, pairs);
        stream->patch (pathAt, "/p", 2);
        stream->patch64 (pathAt + 2, 2);

        tbgHeader record;
        record.dataOffset = 0;
        record.waveformOffset = 4 * length;
        record.nameOffset = pathAt;
        record.nameLength = 2;
        record.sampleRate = 44100.0;
        record.lengthInSamples = length;
        record.samplesPerPoint = 1;
        record.channel = 1;
        record.metadataEnd = metadataEnd;
        record.version = 1.5f;
        const auto bytes = record.toBytes();
        stream->patch (recordAt, bytes.data(), bytes.size());

        const juce::int32 one = 1;
        stream->patch (recordAt + 144, &one, 4);
        stream->patch64 (recordAt + 148, (juce::int64) tbgHeader::checksumOf (bytes.data()));
        const float version = 1.5f;
        stream->patch (recordAt + 164, &version, 4);
        return stream;
    }
}

TEST (GroupFileOpenCost, MetadataBeyondWhatAFileMayHoldIsRefusedAfterReadingNoMoreThanThat)
{
    constexpr juce::int64 mb = 1024 * 1024;
    const struct { int pairs; juce::int64 valueBytes; bool accepted; } cases[] = {
        { 5, 12 * mb, true },    // 60 MB in all: what a file may hold
        { 5, 15 * mb, false },   // 75 MB in all: more
        { 1, 17 * mb, false },   // one value above what a value may hold
    };

    for (auto c : cases)
    {
        SCOPED_TRACE (juce::String (c.pairs) + " values of " + juce::String (c.valueBytes / mb) + " MB");
        auto stream = fileWithLargeMetadata (c.pairs, c.valueBytes);
        auto* counted = stream.get();
        TamberonFormatReader reader (stream.release());

        EXPECT_EQ (reader.isHeaderOK(), c.accepted) << reader.getRefusalReason();
        EXPECT_LE (counted->bytesRead, TbgFormat::maxMetadataBytesPerFile + mb);
    }
}
