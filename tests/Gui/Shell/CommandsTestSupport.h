#pragma once

// Group files for the command tests: analysed groups whose sources live in a folder of the test.
#include "GroupFileFixture.h"
#include "WorkspaceFixture.h"

namespace CommandsTestSupport
{
    /** Writes a group file at file with a processed snare (<sources>/Snare.wav) and an unprocessed room
        track (<sources>/Room.wav); the group counts as analysed when analysed is set. */
    inline bool writeAnalysedGroupFile (const juce::File& file, const juce::File& sources, bool analysed = true,
                                        const juce::String& description = "Take")
    {
        fixture::GroupFixture g;

        fixture::addProcessedAndPlainTracks (g, sources.getFullPathName());

        g.group->setDescription (description);
        g.group->setGroupHasBeenProcessed (analysed);

        if (! g.writeTail())
            return false;

        file.getParentDirectory().createDirectory();
        return juce::File (g.file()).copyFileTo (file);
    }

    /** The names of the files in a folder, sorted. */
    inline juce::StringArray fileNames (const juce::File& folder)
    {
        juce::StringArray names;
        for (auto& f : folder.findChildFiles (juce::File::findFiles, false))
            names.add (f.getFileName());
        names.sort (true);
        return names;
    }
}
