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

        fixture::TrackSpec snare;
        snare.sourcePath = sources.getChildFile ("Snare.wav").getFullPathName();
        snare.processed = true;
        snare.original = fixture::noise (20000, 0.5f, 1);
        for (size_t s = 0; s < snare.stems.size(); ++s)
            snare.stems[s] = fixture::noise (20000, 0.1f, 2 + (int) s);
        g.addTrack (snare);

        fixture::TrackSpec room;
        room.sourcePath = sources.getChildFile ("Room.wav").getFullPathName();
        room.original = fixture::noise (20000, 0.5f, 9);
        g.addTrack (room);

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
