// The analysis output file as a reader sees it right after the analysis, before any save.
#include <gtest/gtest.h>

#include "GroupFileFixture.h"
#include "Analysis/TamberonProcess.h"
#include "Model/TamberonFormatReader.h"

TEST (AnalysisOutput, TheOutputsTailCarriesTheProcessedMarker)
{
    fixture::GroupFixture g;

    for (auto [type, seed] : { std::pair<DrumType, int> { DrumType::kick, 1 }, { DrumType::snare, 2 } })
    {
        fixture::TrackSpec spec;
        spec.sourcePath = "/rec/t" + juce::String (seed) + ".wav";
        spec.bitsPerSample = 32;
        spec.original = fixture::noise (88200, 0.5f, seed);
        g.group->setDrumTypeForTrack (g.addTrack (spec), type);
    }

    ASSERT_TRUE (g.writeTail());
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
    EXPECT_TRUE (reopened.group->isGroupProcessed());
    EXPECT_FALSE (reopened.group->hasGroupChanged());
}
