#include "Jobs/GroupTBGWriter.h"

#include "Formats/TamberonAudioFormats.h"
#include "Jobs/TrackBlockWrite.h"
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

    // A cancelled import puts the old tail back and leaves the track out without a warning.
    const auto result = TrackBlockWrite::write (g, slot, t.getLengthInSamples(), context, readFromAudioFile ? 0.5 : 0.0);

    if (result == TrackBlockWrite::Result::failed)
        TamberonMessageBox::setMessage (t.getFilename(), TamberonMessageBox::corruptedFile);

    return result == TrackBlockWrite::Result::written;
}

bool GroupTBGWriter::readAudioFile (const TamberonJobContext& context)
{
    auto* g = group.get();
    auto* t = track.get();

    if (g == nullptr || t == nullptr)
        return false;

    const juce::String path = t->getFilename();
    const auto reader = openSource (path);

    if (reader == nullptr || ! isUsableSource (*g, *t, *reader, path))
        return false;

    const auto length = sourceLength (*reader, juce::File (path));
    warnAboutDuration (path, length, reader->sampleRate);

    // The source's properties, as the header read found them; the group's rate is taken from them.
    // The audio thread reads the listed tracks' rates and lengths (the group's length) under the lock.
    {
        const juce::ScopedLock sl (g->groupLock);
        t->header.sampleRate = reader->sampleRate;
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

    if (! readOriginal (*reader, *t, length, context))
        return false;

    g->setGroupHasChanged (true);
    return true;
}

/* A reader for the source file; null (with the warning due, if any) when the file is missing, not a
   regular file, cannot be opened or is in no format we read. */
std::unique_ptr<juce::AudioFormatReader> GroupTBGWriter::openSource (const juce::String& path)
{
    const juce::File file (path);

    if (! file.exists())
    {
        TamberonMessageBox::setMessage (path, TamberonMessageBox::missingFile);
        return nullptr;
    }

    if (file.isDirectory())
        return nullptr;

    // FIFOs and devices named like audio files would block or never end.
    if (! TamberonAudioFormats::isRegularFile (file))
    {
        TamberonMessageBox::setMessage (path, TamberonMessageBox::corruptedFile);
        return nullptr;
    }

    auto stream = file.createInputStream();

    if (stream == nullptr || stream->failedToOpen() || stream->getStatus().failed())
    {
        TamberonMessageBox::setMessage (path, TamberonMessageBox::corruptedFile);
        return nullptr;
    }

    juce::AudioFormatManager formats;
    TamberonAudioFormats::registerFormats (formats);

    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (std::move (stream)));
}

/* The source has the track's channel and an accepted rate, the group's own when it has one. */
bool GroupTBGWriter::isUsableSource (Group& g, Track& t, juce::AudioFormatReader& reader, const juce::String& path)
{
    const int channel = t.getChannel();

    if (channel < 1 || (int) reader.numChannels < channel)
    {
        TamberonMessageBox::setMessage (path, TamberonMessageBox::corruptedFile);
        return false;
    }

    const double rate = reader.sampleRate;

    if (g.getSampleRate() > 0.0 && rate != g.getSampleRate())
    {
        TamberonMessageBox::setMessage (path, TamberonMessageBox::differentSampleRate);
        return false;
    }

    return isAcceptedSampleRate (rate);
}

/* The source's length in samples. A WAV file cannot hold more frames than its bytes allow, but its
   reader believes whatever length the header claims; a truncated recording or a damaged length is
   taken at what the file really holds. (The AIFF and CAF readers bound the length themselves.) */
juce::int64 GroupTBGWriter::sourceLength (juce::AudioFormatReader& reader, const juce::File& file)
{
    juce::int64 length = juce::jmax ((juce::int64) 0, reader.lengthInSamples);

    if (reader.getFormatName() == juce::WavAudioFormat().getFormatName())
    {
        const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) ((reader.bitsPerSample + 7) / 8);

        if (bytesPerFrame > 0)
            length = juce::jmin (length, file.getSize() / bytesPerFrame);
    }

    return length;
}

void GroupTBGWriter::warnAboutDuration (const juce::String& path, juce::int64 length, double rate)
{
    const auto seconds = durationInHundredths (length, rate);
    const auto durationText = path + " (" + juce::String (seconds) + "secs)";

    if (seconds > 600.0)
        TamberonMessageBox::setMessage (durationText, TamberonMessageBox::longTracks);

    if (seconds < 30.0)
        TamberonMessageBox::setMessage (durationText, TamberonMessageBox::shortTracks);
}

/* The track's channel of the source into its original signal, block by block; progress runs to 0.5. */
bool GroupTBGWriter::readOriginal (juce::AudioFormatReader& reader, Track& t, juce::int64 length,
                                   const TamberonJobContext& context)
{
    const juce::String path = t.getFilename();
    const int channel = t.getChannel();

    // Only the original is needed here; an import never touches the stems.
    t.originalSignal.free();
    t.originalSignal.allocate ((size_t) length, true);

    if (t.originalSignal == nullptr)
    {
        TamberonMessageBox::setMessage (path, TamberonMessageBox::corruptedFile);
        return false;
    }

    std::vector<float*> destinations ((size_t) channel, nullptr);

    for (juce::int64 first = 0; first < length; first += readBlockSize)
    {
        const auto count = (int) juce::jmin ((juce::int64) readBlockSize, length - first);
        destinations[(size_t) (channel - 1)] = t.originalSignal.get() + first;

        if (! reader.read (destinations.data(), channel, first, count))
        {
            TamberonMessageBox::setMessage (path, TamberonMessageBox::corruptedFile);
            return false;
        }

        context.setProgress ((double) ((float) (first + count) / (float) length * 0.5f));

        if (context.threadShouldExit())
            return false;
    }

    return true;
}
