// The analysis output file as a reader sees it right after the analysis, before any save.
#include <gtest/gtest.h>

#include "GroupFileFixture.h"
#include "Analysis/TamberonProcess.h"
#include "Model/TamberonFormatReader.h"

TEST (AnalysisOutput, TheOutputsTailCarriesTheProcessedMarker)
{
    fixture::GroupFixture g;

    fixture::addKickAndSnare (g);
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
