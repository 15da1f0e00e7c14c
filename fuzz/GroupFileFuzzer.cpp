// Fuzzes the group file reader. A file the reader accepts must read in full, open as a group, survive
// a save of that group, and read back the same records, samples and overviews afterwards.
#include "FuzzSupport.h"

#include "Jobs/SaveJobs.h"
#include "Model/Group.h"
#include "Model/TamberonFormatReader.h"

#include <juce_audio_devices/juce_audio_devices.h>

using FuzzSupport::check;
using FuzzSupport::readEverything;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    TamberonFormatReader reader (new juce::MemoryInputStream (data, size, false), "TBG");

    if (! reader.isHeaderOK())
        return 0;

    const auto before = readEverything (reader);

    // Save and reopen: the group opened from the file rewrites the file's tail in place.
    const auto file = FuzzSupport::writeInput (data, size, "fuzzed.tbg");
    {
        juce::TimeSliceThread readAheadThread ("fuzz read-ahead");
        juce::AudioTransportSource transport;
        Group group (file.getFullPathName(), readAheadThread, transport);
        check (group.isGroupConcrete(), "a file the reader accepts opens as a group");
        check (group.getNumberOfTracks() == reader.getNumRecords(), "the group holds every record");

        SaveTrackJob save (&group);
        save.run (TamberonJobContext::none());
        check (save.getResult().written, "the group's tail is saved");
    }

    TamberonFormatReader reopened (file.createInputStream().release(), "TBG");
    check (reopened.isHeaderOK(), "the saved file is accepted");
    check (reopened.getNumRecords() == reader.getNumRecords(), "the saved file keeps every record");
    check (readEverything (reopened) == before, "the saved file reads back the same records, samples and overviews");
    return 0;
}
