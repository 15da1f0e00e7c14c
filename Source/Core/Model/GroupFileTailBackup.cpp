#include "Model/GroupFileTailBackup.h"

#include "Model/TamberonFormatReader.h"
#include "Util/CheckedFileOutputStream.h"

namespace
{
    constexpr int comparePieceBytes = 1 << 20;

    /** Where the tail of a group file begins; fallback when the file has no readable tail. */
    juce::int64 findTailStart (const juce::File& file, juce::int64 fallback)
    {
        TamberonFormatReader reader (file.createInputStream().release(), "TBG");
        return reader.isHeaderOK() && reader.getNumRecords() > 0 ? reader.getTailStart() : fallback;
    }
}

GroupFileTailBackup::GroupFileTailBackup (const juce::File& fileToKeep, juce::int64 fallbackStart, juce::int64 maxBytes)
    : file (fileToKeep)
{
    existed = file.existsAsFile();
    originalSize = existed ? file.getSize() : 0;
    start = juce::jlimit ((juce::int64) 0, originalSize, existed ? findTailStart (file, fallbackStart) : 0);

    const auto count = originalSize - start;

    if (count <= 0)
    {
        complete = true;
        return;
    }

    if (count > maxBytes)
        return;

    juce::FileInputStream in (file);

    if (! in.openedOk() || ! in.setPosition (start))
        return;

    bytes.setSize ((size_t) count);
    complete = in.read (bytes.getData(), (int) count) == (int) count;
}

bool GroupFileTailBackup::restore() const
{
    if (! existed)
        return ! file.exists() || file.deleteFile();

    if (! complete)
        return false;

    CheckedFileOutputStream out (file);
    juce::FileInputStream in (file);

    if (! out.openedOk() || ! in.openedOk())
        return false;

    // Piece by piece, the range from the first to the last byte that differs is written back.
    const auto* kept = static_cast<const char*> (bytes.getData());
    const auto count = (juce::int64) bytes.getSize();
    juce::HeapBlock<char> piece ((size_t) comparePieceBytes);

    for (juce::int64 done = 0; done < count;)
    {
        const auto wanted = (int) juce::jmin<juce::int64> (comparePieceBytes, count - done);
        const auto got = in.setPosition (start + done) ? juce::jmax (0, in.read (piece.get(), wanted)) : 0;

        // Bytes the file no longer holds (it was cut shorter) all count as differing.
        int first = 0, last = wanted;

        while (first < got && piece[first] == kept[done + first])
            ++first;

        if (got == wanted)
            while (last > first && piece[last - 1] == kept[done + last - 1])
                --last;

        if (first < last && ! (out.setPosition (start + done + first) && out.write (kept + done + first, (size_t) (last - first))))
            return false;

        done += wanted;
    }

    // Whatever was written past the old end goes (cutting never needs room).
    if (! out.setPosition (originalSize) || ! out.truncate())
        return false;

    return out.finish() && file.getSize() == originalSize;
}
