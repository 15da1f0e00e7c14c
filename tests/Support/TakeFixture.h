#pragma once

// A group file as a user has it: two tracks imported from WAV files by the import job, with knobs and
// a description, saved at folder/Take.tbg.
#include "ImportTestSupport.h"
#include "Jobs/GroupTBGWriter.h"

namespace TakeFixture
{
    /** The source file name in folder (written once: a ramp, its length from the name). */
    inline juce::File sourceNamed (const juce::File& folder, const juce::String& name)
    {
        const auto source = folder.getChildFile (name);

        if (! source.existsAsFile())
            ImportTestSupport::writeSource (source, 44100, 40000 + 5000 * name.length(), 1,
                                            SF_FORMAT_WAV | SF_FORMAT_FLOAT, true);

        return source;
    }

    /** Imports Kick.wav and Snare.wav into a new group, turns knobs, describes it and copies its file to
        folder/Take.tbg, which it returns. */
    inline juce::File make (ImportTestSupport::GroupEnvironment& environment, const juce::File& folder)
    {
        auto group = environment.makeGroup();

        for (auto name : { "Kick.wav", "Snare.wav" })
        {
            auto track = ImportTestSupport::addTrack (*group, sourceNamed (folder, name).getFullPathName());
            GroupTBGWriter (group.get(), track, true).run (TamberonJobContext::none());
            EXPECT_TRUE (track->isLoaded());
        }

        group->setTrackKnobs (0, 1.5f, 0.25f, false);
        group->setTrackKnobs (1, 3.0f, 0.75f, true);
        group->setDescription ("A take of medium length");
        EXPECT_TRUE (group->writeHeader (group->getFilename()));

        const auto take = folder.getChildFile ("Take.tbg");
        EXPECT_TRUE (juce::File (group->getFilename()).copyFileTo (take));
        TamberonMessageBox::clearMessages();
        return take;
    }
}
