#include "Model/GroupFileTailBackup.h"

GroupFileTailBackup::GroupFileTailBackup (const juce::File& fileToKeep, juce::int64 startPosition, juce::int64 maxBytes)
    : file (fileToKeep), start (juce::jmax ((juce::int64) 0, startPosition))
{
    existed = file.existsAsFile();
    originalSize = existed ? file.getSize() : 0;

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

    juce::FileOutputStream out (file);

    if (! out.openedOk())
        return false;

    if (complete && bytes.getSize() > 0)
    {
        if (! out.setPosition (start) || ! out.write (bytes.getData(), bytes.getSize()))
            return false;
    }

    out.flush();

    if (! out.setPosition (originalSize) || out.truncate().failed())
        return false;

    return out.getStatus().wasOk() && file.getSize() == originalSize;
}
