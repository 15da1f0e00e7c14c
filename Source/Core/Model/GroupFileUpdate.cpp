#include "Model/GroupFileUpdate.h"

#include "Model/TamberonFormatReader.h"
#include "Storage/FileReplacement.h"
#include "Storage/TamberonFileInputStream.h"
#include "Storage/TamberonWriteFailure.h"
#include "Util/TamberonPaths.h"

namespace
{
    constexpr size_t streamBufferBytes = 65536;

    juce::int64 pageAlignedUp (juce::int64 position)
    {
        return (position + GroupFileUpdate::pageBytes - 1) / GroupFileUpdate::pageBytes * GroupFileUpdate::pageBytes;
    }

    /** What a file holds as a group, apart from where its paths and metadata lie (which moving the old
        state aside changes). */
    juce::MemoryBlock stateOf (const TamberonFormatReader& reader)
    {
        juce::MemoryOutputStream out;
        out.writeInt (reader.getNumRecords());

        for (int i = 0; i < reader.getNumRecords(); ++i)
        {
            auto record = reader.getRecord (i);
            record.nameOffset = 0;
            record.metadataEnd = 0;
            const auto bytes = record.toBytes();
            out.write (bytes.data(), bytes.size());
            out.writeString (reader.getTrackPath (i));

            const auto metadata = reader.getMetadata (i);
            out.writeInt (metadata.size());

            for (int k = 0; k < metadata.size(); ++k)
                out.writeString (metadata.getAllKeys()[k]) && out.writeString (metadata.getAllValues()[k]);
        }

        for (auto row : reader.getRowOrder())
            out.writeInt (row);

        out.writeString (reader.getDescription());
        out.writeBool (reader.isProcessed());
        return out.getMemoryBlock();
    }

    void writeLittleEndian (juce::uint8* destination, juce::int64 value)
    {
        for (int i = 0; i < 8; ++i)
            destination[i] = (juce::uint8) ((juce::uint64) value >> (8 * i));
    }

    bool readBytes (juce::InputStream& in, juce::int64 start, juce::MemoryBlock& bytes)
    {
        return in.setPosition (start) && in.read (bytes.getData(), (int) bytes.getSize()) == (int) bytes.getSize();
    }
}

GroupFileUpdate::GroupFileUpdate (const juce::File& fileToChange, const FileIdentity& expectedIdentity)
    : file (fileToChange), identity (expectedIdentity)
{
}

GroupFileUpdate::~GroupFileUpdate()
{
    if (begun && ! finished)
        rollBack();
}

juce::File GroupFileUpdate::target() const
{
    return replacement != nullptr ? replacement->getDescriptorFile() : file;
}

bool GroupFileUpdate::fail (const juce::String& reason)
{
    if (problem.isEmpty())
        problem = reason;

    return false;
}

bool GroupFileUpdate::failWith (const CheckedFileOutputStream& out, const juce::String& reason)
{
    const auto systemReason = TamberonWriteFailure::reason (target(), out.getSystemError());
    return fail (systemReason.isNotEmpty() ? systemReason : reason);
}

bool GroupFileUpdate::begin (juce::int64 endOfNewState, const Check& holdsExpectedState)
{
    jassert (! begun);
    newEnd = endOfNewState;

    // Opened for writing first: a file that cannot be written is not touched at all, and the descriptor
    // is on the file that was checked.
    stream = std::make_unique<CheckedFileOutputStream> (file, CheckedFileOutputStream::Existing { identity }, streamBufferBytes);

    if (! stream->openedOk())
    {
        movedOrDeleted = stream->wasMovedOrDeleted();
        return movedOrDeleted ? fail ("it was moved or deleted") : failWith (*stream, "it cannot be opened for writing");
    }

    TamberonFileInputStream in (file);

    if (! in.openedOk())
        return fail ("it cannot be read (" + in.getStatus().getErrorMessage() + ")");

    oldSize = in.getTotalLength();
    TamberonFormatReader reader (new juce::SubregionStream (&in, 0, oldSize, false), "TBG");

    // The path must still name the file the descriptor holds, and that file must be the group's: a file
    // that does not read as the group's is never written over.
    if (identity.isValid() && FileIdentity::of (file) != identity)
    {
        movedOrDeleted = true;
        return fail ("it was moved or deleted");
    }

    if (! reader.isHeaderOK())
        return fail ("it no longer reads as a group file (" + reader.getRefusalReason() + ")");

    if (! holdsExpectedState (reader))
        return fail ("it no longer holds the group as it was last written");

    // A file that an update cut short may end in a reference to its tail: it is first cut back to that
    // tail (it reads the same), so that the update starts from a file that ends in its tail.
    if (reader.getTailEnd() < oldSize)
    {
        if (! (stream->setPosition (reader.getTailEnd()) && stream->truncate() && stream->sync()))
            return failWith (*stream, "it cannot be written");

        oldSize = reader.getTailEnd();
    }

    oldState = stateOf (reader);
    begun = true;

    if (reader.getNumRecords() == 0)
        return beginReplacement();

    oldTailStart = reader.getTailStart();
    oldTail.setSize ((size_t) (oldSize - oldTailStart));

    if (! readBytes (in, oldTailStart, oldTail))
    {
        begun = false;
        return fail ("its tail cannot be read");
    }

    if (! moveOldStateAside (reader))
    {
        rollBack();
        return false;
    }

    return true;
}

bool GroupFileUpdate::moveOldStateAside (const TamberonFormatReader& reader)
{
    const auto frontBytes = reader.getDescriptionStart() - oldTailStart;   // metadata and paths
    const auto endBytes = oldSize - reader.getDescriptionStart();         // description to the last byte
    const auto* tail = static_cast<const char*> (oldTail.getData());

    // The copy goes behind everything the new state holds and behind the present tail; the reference
    // to the present tail behind the copy, in the last bytes of a page.
    const auto copyStart = juce::jmax (oldSize, newEnd);
    const auto copyEnd = copyStart + frontBytes + endBytes;
    const auto referenceStart = pageAlignedUp (copyEnd + TbgFormat::tailReferenceBytes) - TbgFormat::tailReferenceBytes;
    const auto shift = copyStart - oldTailStart;

    // The copy's end part points at the copied metadata and paths: only the records' path and metadata
    // offsets change (the checksum covers the records' last bytes only).
    juce::MemoryBlock shiftedEnd (tail + frontBytes, (size_t) endBytes);
    auto* records = static_cast<juce::uint8*> (shiftedEnd.getData()) + endBytes - TbgFormat::tailEndBytes
                    - (juce::int64) tbgHeader::size * reader.getNumRecords();

    for (int i = 0; i < reader.getNumRecords(); ++i)
    {
        auto record = tbgHeader::fromBytes (records + i * tbgHeader::size);
        record.nameOffset += shift;
        record.metadataEnd += shift;
        record.writeTo (records + i * tbgHeader::size);
    }

    juce::uint8 reference[TbgFormat::tailReferenceBytes];
    writeLittleEndian (reference, oldSize);
    writeLittleEndian (reference + 8, ~oldSize);
    writeLittleEndian (reference + 16, (juce::int64) TbgFormat::tailReferenceMark);

    auto& out = *stream;
    movedAside = true;

    // 1. The file grows by the reference alone: one write within one page, which a kill never cuts
    //    (a killed process stops a write only between pages). The file now ends in it and reads as
    //    before through it, whatever lies between the old end and the reference.
    // 2. The copy goes in below the reference, inside the file: a kill there leaves the reference.
    // 3. The cut after the copy makes the copy the file's end; only then may anything the present tail
    //    holds change. Each step is on the disk before the next.
    if (! (out.setPosition (referenceStart) && out.write (reference, sizeof (reference)) && out.sync()
           && out.setPosition (copyStart) && out.write (tail, (size_t) frontBytes)
           && out.write (shiftedEnd.getData(), shiftedEnd.getSize()) && out.sync()
           && out.setPosition (copyEnd) && out.truncate() && out.sync()))
        return failWith (out, "it cannot be written");

    return true;
}

bool GroupFileUpdate::beginReplacement()
{
    // A file of no tracks cannot keep its state beside another: the new one goes into a file beside it.
    // (The descriptor on the old file stays open until then: it proved the file can be written.)
    replacement = std::make_unique<FileReplacement> (file);
    auto out = replacement->isOpen() ? replacement->createOutputStream (streamBufferBytes) : nullptr;

    if (out == nullptr || ! out->openedOk())
    {
        const auto reason = replacement->getSystemError();
        replacement.reset();
        begun = false;
        return fail (reason.isNotEmpty() ? reason : juce::String ("a new file cannot be made beside it"));
    }

    stream = std::move (out);
    return true;
}

bool GroupFileUpdate::readsBack (juce::int64 start, const juce::MemoryBlock& expected, const Check& isNewState)
{
    if (! stream->finish (false))
        return failWith (*stream, "it cannot be written");

    TamberonFileInputStream in (target());
    juce::MemoryBlock found (expected.getSize());

    if (! in.openedOk() || ! readBytes (in, start, found) || found != expected)
        return false;

    TamberonFormatReader reader (new juce::SubregionStream (&in, 0, newEnd, false), "TBG");
    return reader.isHeaderOK() && isNewState (reader);
}

bool GroupFileUpdate::commit()
{
    jassert (begun && ! finished);

    if (replacement != nullptr)
        return commitReplacement();

    auto& out = *stream;

    // Everything of the new state reaches the disk before the cut that makes it the file's.
    if (! (out.sync() && out.setPosition (newEnd) && out.truncate() && out.finish()))
    {
        failWith (out, "it cannot be written");

        // Cut or not, the file holds one of the two states; a file still longer than the new state
        // ends in the old one, which is put back as it was.
        if (TamberonPaths::sizeOf (file) != newEnd)
            rollBack();

        finished = true;
        return false;
    }

    finished = true;
    stream.reset();
    return true;
}

bool GroupFileUpdate::commitReplacement()
{
    const bool written = stream->finish();

    if (! written)
        failWith (*stream, "a new file cannot be written beside it");

    stream.reset();

    if (! written)
    {
        rollBack();
        return false;
    }

    // The old file must still be the one checked when the new one takes its place.
    if (identity.isValid() && FileIdentity::of (file) != identity)
    {
        movedOrDeleted = true;
        fail ("it was moved or deleted");
        rollBack();
        return false;
    }

    if (! replacement->commit())
    {
        fail (replacement->getSystemError().isNotEmpty() ? replacement->getSystemError()
                                                         : juce::String ("the new file cannot take its place"));
        rollBack();
        return false;
    }

    replacement.reset();
    replaced = true;
    finished = true;
    return true;
}

bool GroupFileUpdate::rollBack()
{
    if (! begun || finished)
        return readsAsBefore();

    finished = true;
    stream.reset();

    if (replacement != nullptr)
    {
        replacement->discard();
        replacement.reset();
        return readsAsBefore();
    }

    restoreInPlace();
    return readsAsBefore();
}

bool GroupFileUpdate::restoreInPlace()
{
    // A new descriptor: the one the update wrote through may have failed for good.
    CheckedFileOutputStream out (file, CheckedFileOutputStream::Existing { identity }, streamBufferBytes);

    if (! out.openedOk())
        return failWith (out, "it cannot be opened to put it back");

    // While the old tail goes back, the file ends in its copy; only then is the copy cut away.
    if (movedAside)
    {
        if (! (out.setPosition (oldTailStart) && out.write (oldTail.getData(), oldTail.getSize()) && out.sync()))
            return failWith (out, "its old tail cannot be put back");
    }

    if (! (out.setPosition (oldSize) && out.truncate() && out.finish()))
        return failWith (out, "it cannot be cut back to its old size");

    return true;
}

bool GroupFileUpdate::readsAsBefore() const
{
    TamberonFormatReader reader (TamberonFileInputStream::open (file).release(), "TBG");
    return reader.isHeaderOK() && (oldState.isEmpty() || stateOf (reader) == oldState);
}
