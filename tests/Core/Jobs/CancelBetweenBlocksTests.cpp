// A cancel reaches the import and the copy between the blocks they write: the group file is put back
// exactly as it was and nothing is added.
#include "Jobs/GroupTBGImporter.h"
#include "Jobs/GroupTBGWriter.h"
#include "ImportTestSupport.h"

#include <gtest/gtest.h>

using namespace ImportTestSupport;

namespace
{
    /** More than two write chunks, so that a cancel can fall between them. */
    constexpr juce::int64 longTrack = 2 * GroupTBGWriter::writeChunkSize + 100;

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    /** Asks to stop once the progress has passed a value, as the cancel button of the window does. */
    struct CancelAfter
    {
        explicit CancelAfter (double threshold)
        {
            context.progress = [this, threshold] (double p) { if (p > threshold) cancelled = true; ++reports; };
            context.shouldExit = [this] { return cancelled; };
        }

        TamberonJobContext context;
        bool cancelled = false;
        int reports = 0;
    };

    /** Adds a track of the given length and writes it through the import worker, without a source file. */
    juce::WeakReference<Track> importSilence (Group& group, const juce::String& path, juce::int64 length,
                                              const TamberonJobContext& context)
    {
        auto track = addTrack (group, path);
        track->header.sampleRate = 44100.0;
        track->header.lengthInSamples = length;
        GroupTBGWriter writer (&group, track, false);
        writer.run (context);
        return track;
    }
}

TEST (CancelBetweenBlocks, ACancelledImportWriteLeavesTheGroupFileAsItWas)
{
    GroupEnvironment environment;
    auto group = environment.makeGroup();
    ASSERT_TRUE (importSilence (*group, "/rec/first.wav", 20000, TamberonJobContext::none())->isLoaded());
    const juce::File file (group->getFilename());
    const auto before = bytesOf (file);

    CancelAfter cancel (0.0);   // after the first block
    auto track = importSilence (*group, "/rec/long.wav", longTrack, cancel.context);

    EXPECT_FALSE (track->isLoaded());
    EXPECT_EQ (cancel.reports, 1) << "the writes went on after the cancel";
    EXPECT_TRUE (bytesOf (file) == before);
    EXPECT_FALSE (TamberonMessageBox::getMessage (TamberonMessageBox::corruptedFile).contains ("/rec/long.wav"));
}

TEST (CancelBetweenBlocks, ACancelledCopyAddsNothingToTheTarget)
{
    GroupEnvironment environment;
    auto source = environment.makeGroup();
    ASSERT_TRUE (importSilence (*source, "/rec/long.wav", longTrack, TamberonJobContext::none())->isLoaded());

    auto target = environment.makeGroup();
    ASSERT_TRUE (importSilence (*target, "/rec/kept.wav", 20000, TamberonJobContext::none())->isLoaded());
    const juce::File targetFile (target->getFilename());
    const auto before = bytesOf (targetFile);

    CancelAfter cancel (0.5);   // once writing has begun
    GroupTBGImporter copier (source.get(), target.get(), 0);
    copier.run (cancel.context);

    EXPECT_FALSE (copier.wasSuccessful());
    EXPECT_EQ (target->getNumberOfTracks(), 1);
    EXPECT_TRUE (bytesOf (targetFile) == before);
    EXPECT_LT (cancel.reports, 6) << "the copy went on after the cancel";
}
