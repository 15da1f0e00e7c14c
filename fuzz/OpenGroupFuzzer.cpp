// Fuzzes opening a group file as a group, then what the workspace does with an opened group: read
// each track's samples, sort and restore the rows, and copy every track into a new group.
#include "FuzzSupport.h"

#include "Jobs/GroupTBGImporter.h"
#include "Jobs/GroupTBGReader.h"
#include "Model/Group.h"
#include "Model/TamberonFormatReader.h"
#include "Model/Track.h"
#include "Util/TamberonMessageBox.h"

#include <juce_audio_devices/juce_audio_devices.h>

using FuzzSupport::check;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto file = FuzzSupport::writeInput (data, size, "opened.tbg");
    juce::TimeSliceThread readAheadThread ("fuzz read-ahead");
    juce::AudioTransportSource transport;

    Group group (file.getFullPathName(), readAheadThread, transport);

    if (! group.isGroupConcrete())
        return 0;

    const int numTracks = group.getNumberOfTracks();
    check (numTracks <= 254, "a group holds at most 254 tracks");
    check (group.getNumberOfViewableTracks() <= numTracks, "the rows are among the tracks");

    for (int row = 0; row < group.getNumberOfViewableTracks(); ++row)
    {
        const int index = group.getTrackIndexFromFileBrowserIndex (row);
        check (index >= 0 && index < numTracks, "every row shows a track");
    }

    // Each track's samples, read as playback preparation and export read them.
    for (int i = 0; i < numTracks; ++i)
    {
        auto track = group.getTrackAtIndex (i);
        check (track != nullptr, "every index holds a track");
        track->allocateSignalMem (track->getLengthInSamples());
        check (GroupTBGReader (track, i).readAudioFileFromTBG (group.getFilename()), "an opened track's samples read");
        track->freeSignalMem();
    }

    group.sortTracks();
    group.undoLastSort();

    // Copying every track into a new group (duplicating a group) reads each block once more and
    // writes it into the new group's scratch file. A group holds one sample rate: the first track
    // sets the copy's, and a track at another rate (a file with mixed rates) is refused.
    Group copy ("", readAheadThread, transport);
    check (copy.isGroupConcrete(), "a new group gets a scratch file");
    int atFirstRate = 0;

    for (int i = 0; i < numTracks; ++i)
    {
        const bool sameRate = group.getTrackAtIndex (i)->getSampleRate() == group.getTrackAtIndex (0)->getSampleRate();
        atFirstRate += sameRate ? 1 : 0;

        GroupTBGImporter importer (&group, &copy, i);
        check (importer.importTrack (TamberonJobContext::none()) == sameRate,
               "a track of an opened group copies exactly when it is at the copy's sample rate");
    }

    check (copy.getNumberOfTracks() == atFirstRate, "the copy holds every track at its rate");
    TamberonMessageBox::clearMessages();
    return 0;
}
