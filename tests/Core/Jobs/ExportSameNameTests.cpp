// Export of tracks whose sources share a file name: every track gets a file of its own.
#include "GroupFileFixture.h"
#include "ImportTestSupport.h"
#include "Jobs/ExportJobs.h"
#include "Jobs/GroupTBGWriter.h"

#include <gtest/gtest.h>

// Four tracks from three sources reach one export: two different files that are both named
// Kick.wav, and one Snare.wav added twice.
TEST (ExportSameName, SourcesOfOneNameAndAFileImportedTwiceEachGetAFile)
{
    using namespace ImportTestSupport;
    TempFolder temp ("export-same-name");
    const auto take1 = temp.folder.getChildFile ("take1");
    const auto take2 = temp.folder.getChildFile ("take2");
    const auto out = temp.folder.getChildFile ("out");
    ASSERT_TRUE (take1.createDirectory() && take2.createDirectory() && out.createDirectory());
    const juce::int64 frames = 20000;

    // Each source holds one constant value (0.25, -0.5 or 0.125), so reading an exported file back
    // shows which source it came from.
    const auto kick1 = writeSource (take1.getChildFile ("Kick.wav"), 44100, frames, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, false, { 0.25f });
    const auto kick2 = writeSource (take2.getChildFile ("Kick.wav"), 44100, frames, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, false, { -0.5f });
    const auto snare = writeSource (take1.getChildFile ("Snare.wav"), 44100, frames, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, false, { 0.125f });

    GroupEnvironment environment;
    auto group = environment.makeGroup();

    // With the order kick1, snare, kick2, snare, the first track of each name keeps the plain name
    // and tracks 2 and 3 take the number.
    for (auto& file : { kick1, snare, kick2, snare })
    {
        auto track = addTrack (*group, file.getFullPathName());
        GroupTBGWriter (group.get(), track, true).run (TamberonJobContext::none());
        ASSERT_TRUE (track != nullptr && track->isLoaded()) << file.getFullPathName();
    }

    ExportGroupJob job (out, group.get());
    // The folder is empty and the numbered names are distinct, so nothing counts as an overwrite.
    EXPECT_FALSE (job.willExportOverwrite());
    // The run must print nothing on standard error, so no clash of names may surface as a warning.
    testing::internal::CaptureStderr();
    job.run (TamberonJobContext::none());
    const auto errors = testing::internal::GetCapturedStderr();
    const auto& result = job.getResult();
    ASSERT_TRUE (result.succeeded()) << result.failureReason;
    EXPECT_EQ (errors, "");

    // Every track counted and written, the later ones of a name under a number, in track order.
    const juce::Array<juce::File> expected { out.getChildFile ("Kick.wav"), out.getChildFile ("Snare.wav"),
                                             out.getChildFile ("Kick_2.wav"), out.getChildFile ("Snare_2.wav") };
    EXPECT_EQ (result.writtenFiles, expected);
    EXPECT_EQ (job.getTargetFiles(), expected);

    // Only the two tracks whose names took a number are reported, each with its index, source path
    // and new target.
    ASSERT_EQ (result.renamedTracks.size(), (size_t) 2);
    EXPECT_EQ (result.renamedTracks[0].trackIndex, 2);
    EXPECT_EQ (result.renamedTracks[0].sourcePath, kick2.getFullPathName());
    EXPECT_EQ (result.renamedTracks[0].target, expected[2]);
    EXPECT_EQ (result.renamedTracks[1].trackIndex, 3);
    EXPECT_EQ (result.renamedTracks[1].sourcePath, snare.getFullPathName());
    EXPECT_EQ (result.renamedTracks[1].target, expected[3]);

    // Each file holds its own source's samples.
    const float values[] = { 0.25f, 0.125f, -0.5f, 0.125f };

    for (int i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (expected[i].getFileName());
        fixture::SoundFile file (expected[i]);
        ASSERT_TRUE (file.isOpen());
        // Every frame must equal its source's value; for example, Kick_2.wav holds 20000 samples
        // of -0.5.
        EXPECT_EQ (file.readFloats(), std::vector<float> ((size_t) frames, values[i]));
    }

    // A second run replaces those four files and asks about each.
    ExportGroupJob again (out, group.get());
    // A fresh job over the same folder finds all four targets already there and lists each for
    // replacement.
    EXPECT_EQ (again.getFilesToReplace(), expected);
}
