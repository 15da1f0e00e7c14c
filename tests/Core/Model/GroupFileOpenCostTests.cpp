// Opening a group file reads its tail and its overviews, never the audio in its blocks: a group of
// many gigabytes opens in the time and memory its tail and overviews need.
#include <gtest/gtest.h>

#include "GroupTestSupport.h"
#include "Model/Group.h"
#include "Model/TamberonFormatReader.h"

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
