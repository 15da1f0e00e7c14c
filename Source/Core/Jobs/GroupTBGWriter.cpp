#include "Jobs/GroupTBGWriter.h"

#include "Model/GroupFileTailBackup.h"
#include "Formats/TamberonAudioFormats.h"
#include "Util/TamberonMessageBox.h"

GroupTBGWriter::GroupTBGWriter (juce::WeakReference<Group> groupToFill, juce::WeakReference<Track> trackToLoad,
                                bool shouldReadFromAudioFile)
    : group (groupToFill), track (trackToLoad), readFromAudioFile (shouldReadFromAudioFile)
{
}

GroupTBGWriter::~GroupTBGWriter() = default;

bool GroupTBGWriter::isAcceptedSampleRate (double rate)
{
    return rate == 44100.0 || rate == 48000.0 || rate == 88200.0 || rate == 96000.0 || rate == 192000.0;
}

double GroupTBGWriter::durationInHundredths (juce::int64 lengthInSamples, double sampleRate)
{
    const auto hundredths = (juce::int64) (((double) lengthInSamples / sampleRate) * 100.0);
    return (double) hundredths * 0.01;
}

void GroupTBGWriter::run (const TamberonJobContext& context)
{
    // A failed run leaves the group's changed flag as it found it.
    const bool groupHadChanged = group != nullptr && group->hasGroupChanged();
    bool ok = false;

    if (readFromAudioFile)
    {
        ok = readAudioFile (context);
    }
    else if (auto* t = track.get())
    {
        // Without reading, whatever the track holds is written; a missing signal is written as silence.
        // The overview needs at least one sample per point.
        if (t->getLengthInSamples() >= Track::waveformPoints)
        {
            if (t->originalSignal == nullptr)
                t->originalSignal.allocate ((size_t) t->getLengthInSamples(), true);

            t->header.samplesPerPoint = (juce::int32) (t->getLengthInSamples() / Track::waveformPoints);
            ok = t->originalSignal != nullptr;
        }
    }

    auto* g = group.get();
    auto* t = track.get();

    if (ok && g != nullptr && t != nullptr)
        ok = writeToGroupFile (*g, *t, context);
    else
        ok = false;

    if (! ok && g != nullptr)
        g->setGroupHasChanged (groupHadChanged);

    if (t != nullptr)
    {
        t->setLoaded (ok);
        t->freeSignalMem();
        t->sendChangeMessage();
    }
}

bool GroupTBGWriter::writeToGroupFile (Group& g, Track& t, const TamberonJobContext& context)
{
    t.allocateWaveformMem();

    if (t.originalWaveform == nullptr || t.mixedWaveform == nullptr || t.waveformDifference == nullptr)
    {
        TamberonMessageBox::setMessage (t.getFilename(), TamberonMessageBox::corruptedFile);
        return false;
    }

    t.loadWaveformData();

    const int slot = g.getTrackIndex (&t);

    if (slot < 0)
        return false;

    const juce::String path = g.getFilename();
    const juce::File file (path);

    // The new block goes into its slot, which must not lie inside another block: a file out of slot
    // layout is put into it first.
    if (! g.blocksLieInSlots() && ! g.writeHeader (path))
    {
        TamberonMessageBox::setMessage (t.getFilename(), TamberonMessageBox::corruptedFile);
        return false;
    }

    // The new block goes where the old tail starts; keep that tail so a failed write can be undone.
    const GroupFileTailBackup backup (file, g.getTrackFilePointer (slot, false));

    const juce::int64 length = t.getLengthInSamples();
    bool written = true;
    bool cancelled = false;

    for (juce::int64 first = 0; first < length && written; first += writeChunkSize)
    {
        const auto count = juce::jmin (writeChunkSize, length - first);
        written = g.writeTrack (path, slot, slot, first, count);

        const float done = (float) (first + count) / (float) length;
        context.setProgress (juce::jmin (1.0, readFromAudioFile ? (double) (done / 2.0f + 0.5f) : (double) done));

        // Between blocks: a cancelled import puts the old tail back and leaves the track out.
        if (written && context.threadShouldExit())
        {
            cancelled = true;
            written = false;
        }
    }

    written = written && g.writeTrackWaveform (path, slot, slot) && g.writeHeader (path);

    // The file must now end in a tail that lists this track with its whole block.
    if (written)
    {
        TamberonFormatReader reader (file.createInputStream().release());
        written = reader.isHeaderOK() && reader.getNumRecords() == g.getNumberOfTracks()
                  && file.getSize() >= g.getTrackFilePointer (g.getNumberOfTracks() - 1, true);
    }

    if (! written)
    {
        // The group in memory is whole; a file that could not be put back is saved again later.
        if (! backup.restore())
        {
            TamberonMessageBox::setMessage (path, TamberonMessageBox::corruptedFile);
            g.setNeedsFlush (true);
        }

        if (! cancelled)
            TamberonMessageBox::setMessage (t.getFilename(), TamberonMessageBox::corruptedFile);

        return false;
    }

    return true;
}

bool GroupTBGWriter::readAudioFile (const TamberonJobContext& context)
{
    auto* g = group.get();
    auto* t = track.get();

    if (g == nullptr || t == nullptr)
        return false;

    const juce::String path = t->getFilename();
    const juce::File file (path);

    if (! file.exists())
    {
        TamberonMessageBox::setMessage (path, TamberonMessageBox::missingFile);
        return false;
    }

    if (file.isDirectory())
        return false;

    // FIFOs and devices named like audio files would block or never end.
    if (! TamberonAudioFormats::isRegularFile (file))
    {
        TamberonMessageBox::setMessage (path, TamberonMessageBox::corruptedFile);
        return false;
    }

    auto stream = file.createInputStream();

    if (stream == nullptr || stream->failedToOpen() || stream->getStatus().failed())
    {
        TamberonMessageBox::setMessage (path, TamberonMessageBox::corruptedFile);
        return false;
    }

    juce::AudioFormatManager formats;
    TamberonAudioFormats::registerFormats (formats);

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

    if (reader == nullptr)
        return false;

    const int channel = t->getChannel();

    if (channel < 1 || (int) reader->numChannels < channel)
    {
        TamberonMessageBox::setMessage (path, TamberonMessageBox::corruptedFile);
        return false;
    }

    const double rate = reader->sampleRate;

    if (g->getSampleRate() > 0.0 && rate != g->getSampleRate())
    {
        TamberonMessageBox::setMessage (path, TamberonMessageBox::differentSampleRate);
        return false;
    }

    if (! isAcceptedSampleRate (rate))
        return false;

    juce::int64 length = juce::jmax ((juce::int64) 0, reader->lengthInSamples);

    // A WAV file cannot hold more frames than its bytes allow, but its reader believes whatever
    // length the header claims; a truncated recording or a damaged length is taken at what the file
    // really holds. (The AIFF and CAF readers bound the length themselves.)
    if (reader->getFormatName() == juce::WavAudioFormat().getFormatName())
    {
        const auto bytesPerFrame = (juce::int64) reader->numChannels * (juce::int64) ((reader->bitsPerSample + 7) / 8);

        if (bytesPerFrame > 0)
            length = juce::jmin (length, file.getSize() / bytesPerFrame);
    }

    const auto seconds = durationInHundredths (length, rate);
    const auto durationText = path + " (" + juce::String (seconds) + "secs)";

    if (seconds > 600.0)
        TamberonMessageBox::setMessage (durationText, TamberonMessageBox::longTracks);

    if (seconds < 30.0)
        TamberonMessageBox::setMessage (durationText, TamberonMessageBox::shortTracks);

    // The source's properties, as the header read found them; the group's rate is taken from them.
    // The audio thread reads the listed tracks' rates and lengths (the group's length) under the lock.
    {
        const juce::ScopedLock sl (g->groupLock);
        t->header.sampleRate = rate;
        t->header.bitsPerSample = (juce::int32) reader->bitsPerSample;
        t->header.sourceChannels = (juce::int32) reader->numChannels;
        t->header.lengthInSamples = length;
        t->header.samplesPerPoint = (juce::int32) (length / Track::waveformPoints);
    }

    if (t->header.samplesPerPoint == 0)
    {
        TamberonMessageBox::setMessage (path, TamberonMessageBox::tooShortToAnalyse);
        return false;
    }

    t->metadata = reader->metadataValues;

    // Only the original is needed here; an import never touches the stems.
    t->originalSignal.free();
    t->originalSignal.allocate ((size_t) length, true);

    if (t->originalSignal == nullptr)
    {
        TamberonMessageBox::setMessage (path, TamberonMessageBox::corruptedFile);
        return false;
    }

    std::vector<float*> destinations ((size_t) channel, nullptr);

    for (juce::int64 first = 0; first < length; first += readBlockSize)
    {
        const auto count = (int) juce::jmin ((juce::int64) readBlockSize, length - first);
        destinations[(size_t) (channel - 1)] = t->originalSignal.get() + first;

        if (! reader->read (destinations.data(), channel, first, count))
        {
            TamberonMessageBox::setMessage (path, TamberonMessageBox::corruptedFile);
            return false;
        }

        context.setProgress ((double) ((float) (first + count) / (float) length * 0.5f));

        if (context.threadShouldExit())
            return false;
    }

    g->setGroupHasChanged (true);
    return true;
}
