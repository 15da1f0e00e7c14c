#include "Jobs/GroupTBGWriter.h"

#include "Formats/TamberonAudioFormats.h"
#include "Formats/TamberonSourceFile.h"
#include "Jobs/TrackBlockWrite.h"
#include "Util/TamberonMessageBox.h"
#include "Util/TamberonPaths.h"
#include "Util/TamberonSignalChecks.h"

GroupTBGWriter::GroupTBGWriter (juce::WeakReference<Group> groupToFill, juce::WeakReference<Track> trackToLoad,
                                bool shouldReadFromAudioFile)
    : group (groupToFill), track (trackToLoad), readFromAudioFile (shouldReadFromAudioFile)
{
}

GroupTBGWriter::~GroupTBGWriter() = default;

juce::String GroupTBGWriter::writeFailureText (const Group& g, const juce::String& audioPath)
{
    const auto reason = g.getLastWriteError().isNotEmpty() ? g.getLastWriteError() : juce::String ("it cannot be written");
    return "The group file " + g.getFilename() + " could not be written (" + reason + "), so " + audioPath
           + " was not imported.";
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

            if (auto* g = group.get())
            {
                // The record is written under the group lock (the lists and a save read it).
                const juce::ScopedLock sl (g->getLock());
                t->header.samplesPerPoint = (juce::int32) (t->getLengthInSamples() / Track::waveformPoints);
            }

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
    // The track is listed already: the wave viewer may read its overviews, under the group lock, while
    // they are made here. They are made apart and taken under the lock.
    const auto overviews = t.makeOverviews (t.isProcessed());
    bool allocated = false;

    {
        const juce::ScopedLock sl (g.getLock());
        t.allocateWaveformMem();
        allocated = t.originalWaveform != nullptr && t.mixedWaveform != nullptr && t.waveformDifference != nullptr;

        if (allocated)
            t.takeOverviews (overviews);
    }

    if (! allocated)
    {
        TamberonMessageBox::setMessage (TamberonSourceFile::problemText (t.getFilename(), "not enough memory to import it"),
                                        TamberonMessageBox::corruptedFile);
        return false;
    }

    const int slot = g.getTrackIndex (&t);

    if (slot < 0)
        return false;

    // A cancelled import puts the old tail back and leaves the track out without a warning.
    const auto result = TrackBlockWrite::write (g, slot, t.getLengthInSamples(), context, readFromAudioFile ? 0.5 : 0.0);

    // The audio was read; the group file is what failed, and it is named.
    if (result == TrackBlockWrite::Result::failed)
        writeFailure = writeFailureText (g, t.getFilename());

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

    auto length = sourceLength (*reader, TamberonPaths::fileFromPath (path));
    const bool exact = TamberonAudioFormats::hasExactLength (*reader);

    // A compressed source is read first: what it holds is known only once its data runs out.
    if (! exact && ! readOriginal (*reader, *t, length, context))
        return false;

    // The durations are named for a file that is imported, and for one too short to be; a source
    // refused for its samples is named for that alone.
    const bool tooShort = length < Track::waveformPoints;

    if (tooShort)
        warnAboutDuration (path, length, reader->sampleRate);

    // The source's properties, as the header read found them; the group's rate is taken from them.
    // The audio thread reads the listed tracks' rates and lengths (the group's length) under the lock.
    {
        const juce::ScopedLock sl (g->getLock());
        t->header.sampleRate = reader->sampleRate;
        t->header.bitsPerSample = (juce::int32) reader->bitsPerSample;
        t->header.sampleFormat = TamberonAudioFormats::storesFloatSamples (*reader) ? tbgHeader::floatSamples
                                                                                    : tbgHeader::integerSamples;
        t->header.sourceChannels = (juce::int32) reader->numChannels;
        t->header.lengthInSamples = length;
        t->header.samplesPerPoint = (juce::int32) (length / Track::waveformPoints);
    }

    if (t->header.samplesPerPoint == 0)
    {
        TamberonMessageBox::setMessage (path, TamberonMessageBox::tooShortToAnalyse);
        t->freeSignalMem();
        return false;
    }

    {
        // A save composes the tail from every listed track's metadata under the group lock.
        const juce::ScopedLock sl (g->getLock());
        t->metadata = reader->metadataValues;
    }

    if (exact && ! readOriginal (*reader, *t, length, context))
        return false;

    warnAboutDuration (path, length, reader->sampleRate);
    g->setGroupHasChanged (true);
    return true;
}

/* A reader for the source file, through the bounded path; null (with the warning due, if any) when
   the file is missing, a folder, not a regular file, cannot be read, has a damaged header or is in no
   format we read. */
std::unique_ptr<juce::AudioFormatReader> GroupTBGWriter::openSource (const juce::String& path)
{
    auto opened = TamberonSourceFile::open (TamberonPaths::fileFromPath (path));

    if (opened.reader == nullptr)
    {
        opened.registerWarning (path);
        return nullptr;
    }

    if (opened.metadataNote.isNotEmpty())
        note = path + ": " + opened.metadataNote;

    return std::move (opened.reader);
}

/* The source has the track's channel and an accepted rate, the group's own when it has one. */
bool GroupTBGWriter::isUsableSource (Group& g, Track& t, juce::AudioFormatReader& reader, const juce::String& path)
{
    const int channel = t.getChannel();

    if (channel < 1 || (int) reader.numChannels < channel)
    {
        TamberonMessageBox::setMessage (TamberonSourceFile::problemText (path, "it has no channel " + juce::String (channel)),
                                        TamberonMessageBox::corruptedFile);
        return false;
    }

    const double rate = reader.sampleRate;

    // A rate the program does not take is the more basic reason, whatever the group's rate.
    if (! TamberonAudioFormats::isAcceptedSampleRate (rate))
    {
        TamberonMessageBox::setMessage (TamberonAudioFormats::unsupportedRateText (path, rate),
                                        TamberonMessageBox::unsupportedSampleRate);
        return false;
    }

    if (g.getSampleRate() > 0.0 && rate != g.getSampleRate())
    {
        TamberonMessageBox::setMessage (TamberonAudioFormats::differentRateText (path, rate, g.getSampleRate()),
                                        TamberonMessageBox::differentSampleRate);
        return false;
    }

    return true;
}

/* The source's length in samples: what the file holds, whatever its header claims (a recording cut
   short by a crash is taken at what was written). */
juce::int64 GroupTBGWriter::sourceLength (juce::AudioFormatReader& reader, const juce::File& file)
{
    return TamberonAudioFormats::boundedLength (reader, TamberonPaths::sizeOf (file));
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

/* The track's channel of the source into its original signal, block by block; progress runs to 0.5.

   A source whose length is exact (uncompressed) is read into a buffer of that length. A compressed one
   claims a length that only its data can confirm, and its reader gives zeros past the end of the data:
   the buffer grows with what is read, and once the stream is read to its end and more than
   maxDecoderLag frames of zeros have followed the last sound, the data has ended there. length becomes
   what was read (a compressed file whose last seconds are digital silence loses that silence). */
bool GroupTBGWriter::readOriginal (juce::AudioFormatReader& reader, Track& t, juce::int64& length,
                                   const TamberonJobContext& context)
{
    const juce::String path = t.getFilename();
    const int channel = t.getChannel();
    const bool exact = TamberonAudioFormats::hasExactLength (reader);
    juce::int64 capacity = exact ? length : juce::jmin (length, initialCompressedCapacity);

    // Only the original is needed here; an import never touches the stems.
    t.originalSignal.free();
    t.originalSignal.allocate ((size_t) juce::jmax ((juce::int64) 1, capacity), true);

    auto refuse = [&] (const juce::String& problem)
    {
        TamberonMessageBox::setMessage (TamberonSourceFile::problemText (path, problem), TamberonMessageBox::corruptedFile);
        t.originalSignal.free();
        return false;
    };

    auto outOfMemory = [&] { return refuse ("not enough memory to read it"); };

    if (t.originalSignal == nullptr)
        return outOfMemory();

    std::vector<float*> destinations ((size_t) channel, nullptr);
    juce::int64 soundEnd = 0;   // just past the last sample that is not zero

    for (juce::int64 first = 0; first < length; first += readBlockSize)
    {
        const auto count = (int) juce::jmin ((juce::int64) readBlockSize, length - first);

        if (first + count > capacity)
        {
            capacity = juce::jmin (length, juce::jmax (capacity * 2, first + count));
            t.originalSignal.realloc ((size_t) capacity);

            if (t.originalSignal == nullptr)
                return outOfMemory();
        }

        auto* block = t.originalSignal.get() + first;
        destinations[(size_t) (channel - 1)] = block;

        if (! reader.read (destinations.data(), channel, first, count))
            return refuse ("its samples cannot be read");

        // A sample that is not a number, or far beyond full scale, would spread through the analysis of
        // the whole group: such a source is refused, naming the first.
        if (const auto bad = TamberonSignalChecks::findUnusableSample (block, count); bad >= 0)
            return refuse (TamberonSignalChecks::describeUnusableSample (block[bad], first + bad, reader.sampleRate));

        if (! exact)
        {
            for (int i = count; --i >= 0;)
            {
                if (block[i] != 0.0f)
                {
                    soundEnd = first + i + 1;
                    break;
                }
            }

            if (reader.input != nullptr && reader.input->isExhausted() && first + count - soundEnd > maxDecoderLag)
            {
                length = soundEnd;
                break;   // the data ended: what follows would only be zeros
            }
        }

        context.setProgress ((double) ((float) (first + count) / (float) length * 0.5f));

        if (context.threadShouldExit())
            return false;
    }

    return true;
}
