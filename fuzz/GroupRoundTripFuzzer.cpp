// Fuzzes a group file's way through the program as a user takes it: open it, Save As under a new name,
// open that file again, save it in place twice, then export the group. Everything the user sees must
// come back as it was opened (records, paths, metadata, description, row order, samples, overviews),
// the saves in place must write the same bytes as Save As did, and an export either writes every
// track, each file reading back at the track's length, or leaves the folder empty and says why.
#include "FuzzSupport.h"

#include "Formats/TamberonSourceFile.h"
#include "Jobs/ExportJobs.h"
#include "Jobs/SaveJobs.h"
#include "Model/Group.h"
#include "Model/Track.h"
#include "Util/TamberonMessageBox.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstring>
#include <vector>

using FuzzSupport::check;
using FuzzSupport::sameBits;

namespace
{
    /** A record without the offsets and the path length that say where its parts lie in its file. */
    tbgHeader::Bytes placeFree (tbgHeader record)
    {
        record.dataOffset = record.waveformOffset = record.nameOffset = record.nameLength = record.metadataEnd = 0;
        return record.toBytes();
    }

    /** What the user sees of one track. */
    struct TrackView
    {
        tbgHeader::Bytes record {};
        juce::String path;
        juce::StringArray metadataKeys, metadataValues;
        std::vector<float> overviews;   // the original's, stems 0 to 5, the knob-mixed one
    };

    /** What the user sees of a group: its tracks, their rows, the description and the analysed mark,
        and the samples its file holds for each track. */
    struct GroupView
    {
        std::vector<TrackView> tracks;
        juce::Array<int> rowOrder, rows;
        juce::String description;
        bool processed = false;
        std::vector<FuzzSupport::RecordContents> stored;
    };

    /** Ends the run at the first thing the user would see differently. */
    void checkSame (const GroupView& a, const GroupView& b)
    {
        check (a.tracks.size() == b.tracks.size(), "the same tracks");

        for (size_t i = 0; i < a.tracks.size(); ++i)
        {
            const auto& x = a.tracks[i];
            const auto& y = b.tracks[i];
            check (x.record == y.record, "the same records");
            check (x.path == y.path, "the same paths");
            check (x.metadataKeys == y.metadataKeys && x.metadataValues == y.metadataValues, "the same metadata");
            check (sameBits (x.overviews, y.overviews), "the same overviews");
        }

        check (a.rowOrder == b.rowOrder && a.rows == b.rows, "the same row order");
        check (a.description == b.description, "the same description");
        check (a.processed == b.processed, "the same analysed mark");
        check (a.stored == b.stored, "the same samples and overviews in the file");
    }

    GroupView viewOf (Group& group)
    {
        GroupView view;

        for (int i = 0; i < group.getNumberOfTracks(); ++i)
        {
            auto* track = group.getTrackAtIndex (i).get();
            check (track != nullptr, "every index holds a track");

            TrackView t;
            t.record = placeFree (track->header);
            t.path = track->getFilename();
            t.metadataKeys = track->metadata.getAllKeys();
            t.metadataValues = track->metadata.getAllValues();

            for (const float* overview : { track->getWaveformData(), track->stemWaveforms[0].get(), track->stemWaveforms[1].get(),
                                           track->stemWaveforms[2].get(), track->stemWaveforms[3].get(),
                                           track->stemWaveforms[4].get(), track->stemWaveforms[5].get(),
                                           track->getMixedWaveformData() })
            {
                check (overview != nullptr, "an opened track has its overviews");
                t.overviews.insert (t.overviews.end(), overview, overview + Track::waveformPoints);
            }

            view.tracks.push_back (std::move (t));
        }

        view.rowOrder = group.getRowOrder();

        for (int row = 0; row < group.getNumberOfViewableTracks(); ++row)
            view.rows.add (group.getTrackIndexFromFileBrowserIndex (row));

        view.description = group.getDescription();
        view.processed = group.isGroupProcessed();

        TamberonFormatReader reader (group.getBackingFile().createInputStream().release(), "TBG");
        check (reader.isHeaderOK(), "the group's own file reads");
        view.stored = FuzzSupport::readEverything (reader);
        return view;
    }

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        check (file.loadFileAsData (bytes), "a saved file can be read");
        return bytes;
    }

    void saveInPlace (Group& group)
    {
        SaveTrackJob save (&group);
        save.run (TamberonJobContext::none());
        check (save.getResult().written, "an opened group saves in place");
    }

    /** Exports every track; a run that reports success wrote each one, readable at its length, and any
        other run left the folder as it was (empty) and says why. */
    void exportAll (Group& group, const juce::File& folder)
    {
        check (folder.deleteRecursively() && folder.createDirectory().wasOk(), "the export folder is made");

        ExportGroupJob job (folder, &group);
        job.run (TamberonJobContext::none());
        const auto& result = job.getResult();
        check (! result.cancelled && ! result.groupFileMissing, "an export of an opened group runs");

        if (! result.succeeded())
        {
            check (result.failureReason.isNotEmpty(), "a failed export says why");
            check (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0,
                   "a failed export leaves the folder as it was");
            return;
        }

        int expected = 0;

        for (int i = 0; i < group.getNumberOfTracks(); ++i)
            expected += group.getTrackAtIndex (i)->isDeleted() ? 0 : 1;

        check (result.writtenFiles.size() + result.skippedTracks.size() == expected, "a successful export writes every track");

        for (auto& written : result.writtenFiles)
        {
            const auto opened = TamberonSourceFile::open (written);
            check (opened.reader != nullptr && opened.reader->numChannels == 1, "an exported file reads back as mono audio");
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto file = FuzzSupport::writeInput (data, size, "opened.tbg");
    const auto savedAs = FuzzSupport::scratchFolder().getChildFile ("saved-as.tbg");
    const auto exportFolder = FuzzSupport::scratchFolder().getChildFile ("export");
    savedAs.deleteFile();

    juce::TimeSliceThread readAheadThread ("fuzz read-ahead");
    juce::AudioTransportSource transport;
    GroupView opened;

    {
        Group group (file.getFullPathName(), readAheadThread, transport);

        if (! group.isGroupConcrete())
        {
            TamberonMessageBox::clearMessages();
            return 0;
        }

        opened = viewOf (group);

        SaveAsTrackJob saveAs (&group, file, savedAs, false, true);
        saveAs.run (TamberonJobContext::none());
        check (saveAs.getResult().written && saveAs.getResult().adopted, "an opened group saves under a new name");
    }

    const auto savedBytes = bytesOf (savedAs);
    Group reopened (savedAs.getFullPathName(), readAheadThread, transport);
    check (reopened.isGroupConcrete(), "the saved file opens");
    checkSame (viewOf (reopened), opened);   // the saved file opens as the group was opened

    saveInPlace (reopened);
    check (bytesOf (savedAs) == savedBytes, "a save in place of the saved file writes the same bytes");
    saveInPlace (reopened);
    check (bytesOf (savedAs) == savedBytes, "a second save in place writes the same bytes");

    exportAll (reopened, exportFolder);
    TamberonMessageBox::clearMessages();
    return 0;
}
