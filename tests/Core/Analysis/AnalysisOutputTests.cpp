// The analysis output file as a reader sees it right after the analysis, before any save.
#include <gtest/gtest.h>

#include "GroupFileFixture.h"
#include "Analysis/TamberonProcess.h"
#include "Model/TamberonFormatReader.h"

// Runs the whole analysis on a kick and snare group, then expects the written file to carry the
// processed flag both when read raw and when the group is opened again.
TEST (AnalysisOutput, TheOutputsTailCarriesTheProcessedMarker)
{
    fixture::GroupFixture g;

    fixture::addKickAndSnare (g);
    // A freshly built group starts out not processed, so the later true comes from the analysis.
    ASSERT_FALSE (g.group->isGroupProcessed());
    g.group->sortTracks();

    TamberonProcess process (g.group.get());
    process.run (TamberonJobContext::none());
    ASSERT_FALSE (process.hasFailed()) << process.getFailureReason();
    ASSERT_TRUE (g.group->isGroupProcessed());

    TamberonFormatReader reader (juce::File (g.file()).createInputStream().release());
    ASSERT_TRUE (reader.isHeaderOK());
    EXPECT_TRUE (reader.isProcessed()) << "the output says \"not processed\" until the next save";

    // Opened again as it is, the group is the analysed group.
    fixture::GroupFixture reopened (g.file());
    // Reopening from the file alone must show the analysed state and no pending change.
    EXPECT_TRUE (reopened.group->isGroupProcessed());
    EXPECT_FALSE (reopened.group->hasGroupChanged());
}

// After the analysis, changes the snare track's drum type and rewrites the file's tail, then
// expects reopening to report a change only when the saved type differs from the analysed type
// recorded in the header.
TEST (AnalysisOutput, ACloseMicrophoneTrackRetypedAfterTheAnalysisOpensAsChanged)
{
    fixture::GroupFixture g;
    fixture::addKickAndSnare (g);
    g.group->sortTracks();

    TamberonProcess process (g.group.get());
    process.run (TamberonJobContext::none());
    ASSERT_FALSE (process.hasFailed()) << process.getFailureReason();

    // Whichever of the two tracks the analysis typed as snare is the one retyped below.
    const auto snare = g.group->getDrumTypeForTrack (0) == DrumType::snare ? 0 : 1;
    ASSERT_EQ (g.group->getDrumTypeForTrack (snare), DrumType::snare);
    EXPECT_EQ (g.track (snare).header.analysedDrumType, (juce::int32) DrumType::snare);

    struct Case
    {
        const char* what;
        DrumType savedAs;
        bool withoutRecordedType;   // a file written before the analysed type was recorded
        bool opensChanged;
    };

    // When analysedDrumType is zeroed, retyping between close microphones is not reported as a
    // change, while the same retype with the recorded type present is.
    const Case cases[] = {
        { "as analysed", DrumType::snare, false, false },
        { "retyped snare to kick", DrumType::kick, false, true },
        { "retyped snare to a tom", DrumType::tomLow, false, true },
        { "retyped back to snare", DrumType::snare, false, false },
        { "an older file, as analysed", DrumType::snare, true, false },
        { "an older file, retyped between close microphones", DrumType::kick, true, false },
    };

    // The analysed types are saved so each case can start from them again after a case zeroes
    // them.
    std::vector<juce::int32> recorded;

    for (int i = 0; i < g.group->getNumberOfTracks(); ++i)
        recorded.push_back (g.track (i).header.analysedDrumType);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        g.group->setDrumTypeForTrack (snare, c.savedAs);

        if (c.withoutRecordedType)
            for (int i = 0; i < g.group->getNumberOfTracks(); ++i)
                g.track (i).header.analysedDrumType = 0;

        // Each case writes the current types into the file's tail before reopening.
        ASSERT_TRUE (g.writeTail());
        {
            // The reopened group is scoped so it is destroyed before the next case rewrites the
            // file.
            fixture::GroupFixture reopened (g.file());
            ASSERT_TRUE (reopened.group->isGroupConcrete());
            EXPECT_TRUE (reopened.group->isGroupProcessed());
            EXPECT_EQ (reopened.group->getDrumTypeForTrack (snare), c.savedAs);
            EXPECT_EQ (reopened.group->hasGroupChanged(), c.opensChanged);
        }

        // Restores the analysed types the older-file cases cleared, so the next case sees the
        // recorded values.
        for (int i = 0; i < g.group->getNumberOfTracks(); ++i)
            g.track (i).header.analysedDrumType = recorded[(size_t) i];
    }
}
