#include "Model/GroupFileCheck.h"

#include "Model/Group.h"
#include "Model/TamberonFormatReader.h"
#include "Storage/TamberonFileInputStream.h"
#include "Util/TamberonPaths.h"
#include "Util/TamberonText.h"

#include <cstring>

namespace
{
    constexpr int comparePieceBytes = 1 << 20;

    /** True when the two ranges of the two streams hold the same bytes. */
    bool sameBytes (juce::InputStream& a, juce::int64 aStart, juce::InputStream& b, juce::int64 bStart, juce::int64 size)
    {
        if (! a.setPosition (aStart) || ! b.setPosition (bStart))
            return false;

        juce::HeapBlock<char> pa (comparePieceBytes), pb (comparePieceBytes);

        for (juce::int64 done = 0; done < size;)
        {
            const auto n = (int) juce::jmin<juce::int64> (comparePieceBytes, size - done);

            if (a.read (pa.get(), n) != n || b.read (pb.get(), n) != n || std::memcmp (pa.get(), pb.get(), (size_t) n) != 0)
                return false;

            done += n;
        }

        return true;
    }

    /** The same stored value: the same bits, or equal (0 and -0). A value is always the same as
        itself, not a number included. */
    template <typename Number>
    bool sameValue (Number a, Number b) noexcept
    {
        return a == b || std::memcmp (&a, &b, sizeof (Number)) == 0;
    }

    /** The fields that make a record the same track, apart from where its parts lie in the file. */
    bool sameTrack (const tbgHeader& a, const tbgHeader& b)
    {
        return a.lengthInSamples == b.lengthInSamples && a.processed == b.processed
               && sameValue (a.sampleRate, b.sampleRate)
               && a.deleted == b.deleted && a.drumType == b.drumType && a.micType == b.micType
               && sameValue (a.focusA, b.focusA) && sameValue (a.fineA, b.fineA) && a.bypassA == b.bypassA
               && a.getBlockSize() == b.getBlockSize();
    }
}

bool GroupFileCheck::isGroupFile (const juce::File& file)
{
    if (! TamberonPaths::isFile (file))
        return false;

    if (TamberonPaths::sizeOf (file) == 0)
        return true;

    TamberonFormatReader reader (new TamberonFileInputStream (file));
    return reader.isHeaderOK();
}

bool GroupFileCheck::holdsTracks (const juce::File& file)
{
    if (! TamberonPaths::isFile (file) || TamberonPaths::sizeOf (file) == 0)
        return false;

    TamberonFormatReader reader (new TamberonFileInputStream (file), "TBG");
    return reader.isHeaderOK() && reader.getNumRecords() > 0;
}

bool GroupFileCheck::holdsTracksOf (const Group& group, const juce::File& source, const juce::File& copy,
                                    bool withoutDeleted)
{
    auto sourceStream = TamberonFileInputStream::open (source);
    auto copyStream = TamberonFileInputStream::open (copy);

    if (sourceStream == nullptr || copyStream == nullptr)
        return false;

    TamberonFormatReader reader (TamberonFileInputStream::open (copy).release(), "TBG");
    const int expected = withoutDeleted ? group.getNumberOfViewableTracks() : group.getNumberOfTracks();

    if (! reader.isHeaderOK() || reader.getNumRecords() != expected)
        return false;

    int record = 0;

    for (int i = 0; i < group.getNumberOfTracks(); ++i)
    {
        auto* track = group.getTrackAtIndex (i).get();

        if (track == nullptr)
            return false;

        if (withoutDeleted && track->isDeleted())
            continue;

        const auto& original = track->header;
        const auto& copied = reader.getRecord (record);

        // The path as a file holds it: text that came from outside may not be valid UTF-8 in memory.
        if (! sameTrack (original, copied) || reader.getTrackPath (record) != TamberonText::asStored (track->getFilename()))
            return false;

        if (track->isLoaded() && ! track->isDeleted()
            && ! sameBytes (*sourceStream, original.dataOffset, *copyStream, copied.dataOffset, original.getBlockSize()))
            return false;

        ++record;
    }

    return true;
}
