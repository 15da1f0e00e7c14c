// Fuzzes importing an audio file into a group as a drop does: the header read, then the import worker,
// which checks the rate, bounds the length by what the file holds, reads the samples and writes the
// track into the group's file. A track that loads must be no longer than its bytes can hold, and the
// group file must read back with it.
#include "FuzzSupport.h"

#include "Formats/TamberonAudioFormats.h"
#include "Formats/TamberonSourceFile.h"
#include "Jobs/GroupTBGWriter.h"
#include "Model/Group.h"
#include "Model/TamberonFormatReader.h"
#include "Model/Track.h"
#include "Util/TamberonMessageBox.h"

#include <juce_audio_devices/juce_audio_devices.h>

using FuzzSupport::check;

namespace
{
    /** The most frames the bytes of file can hold in the format that reads them; -1 when no format
        does. The file is opened through the program's bounded path: the framework's own readers would
        trust metadata counts that the fuzzer makes huge. */
    juce::int64 framesTheBytesHold (const juce::File& file, size_t size)
    {
        const auto opened = TamberonSourceFile::open (file);

        if (opened.reader == nullptr)
            return -1;

        const auto format = opened.reader->getFormatName();

        if (format == juce::WavAudioFormat().getFormatName() || format == juce::AiffAudioFormat().getFormatName())
        {
            const auto bytesPerFrame = (juce::int64) opened.reader->numChannels * ((opened.reader->bitsPerSample + 7) / 8);
            return bytesPerFrame > 0 ? (juce::int64) size / bytesPerFrame : 0;
        }

        return (juce::int64) size * TamberonAudioFormats::maxFramesPerCompressedByte;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto file = FuzzSupport::writeInput (data, size, "fuzzed.wav");
    juce::TimeSliceThread readAheadThread ("fuzz read-ahead");
    juce::AudioTransportSource transport;
    TamberonMessageBox::clearMessages();

    Group group ("", readAheadThread, transport);
    check (group.isGroupConcrete(), "a new group gets a scratch file");

    auto* track = new Track (file.getFullPathName(), 1, true);

    if (track->getSourceChannels() <= 0 || ! group.addTrack (track, DrumType::kick, 0))
    {
        delete track;
        TamberonMessageBox::clearMessages();
        return 0;
    }

    const auto headerLength = track->getLengthInSamples();
    const auto bound = framesTheBytesHold (file, size);
    check (headerLength <= bound, "the header read takes no more frames than the bytes hold");

    GroupTBGWriter writer (&group, track, true);
    writer.run (TamberonJobContext::none());

    if (track->isLoaded())
    {
        check (TamberonAudioFormats::isAcceptedSampleRate (track->getSampleRate()), "a loaded track has an accepted rate");
        check (track->getLengthInSamples() <= bound, "a loaded track holds no more frames than the bytes hold");
        check (track->getLengthInSamples() >= Track::waveformPoints, "a loaded track has a whole overview");

        TamberonFormatReader reader (juce::File (group.getFilename()).createInputStream().release(), "TBG");
        check (reader.isHeaderOK(), "the group file reads back");
        check (reader.getNumRecords() == 1 && reader.getRecord (0).lengthInSamples == track->getLengthInSamples(),
               "the group file lists the track at its length");
    }
    else
    {
        check (writer.getWriteFailure().isEmpty(), "a scratch group file takes the track's block");
    }

    TamberonMessageBox::clearMessages();
    return 0;
}
