// Prints what a group file holds, one line per fact, for the end-to-end tests to compare: the
// description, the analysed mark, the row order, and for every track its source, channel, drum type,
// analysed and deleted marks, both knob sets, the set in use, its length and a digest of its block.
//
//     tamberon-e2e-group FILE.tbg
#include "Model/TamberonFormatReader.h"
#include "Drums/DrumType.h"
#include "Storage/TamberonFileInputStream.h"
#include "Util/TamberonPaths.h"
#include "Util/TamberonText.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstdio>

namespace
{
    juce::String knobs (float focus, float fine, bool bypass)
    {
        return juce::String (focus, 6) + "/" + juce::String (fine, 6) + (bypass ? "/bypass" : "");
    }

    juce::String blockDigest (const juce::File& file, const tbgHeader& record)
    {
        TamberonFileInputStream in (file);
        const auto size = record.getBlockSize();

        if (! in.openedOk() || ! in.setPosition (record.dataOffset) || size <= 0 || size > ((juce::int64) 1 << 31))
            return "unreadable";

        juce::MemoryBlock block ((size_t) size);

        if (in.read (block.getData(), (int) size) != (int) size)
            return "short";

        return juce::MD5 (block).toHexString();
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: tamberon-e2e-group FILE.tbg\n");
        return 2;
    }

    // The file's name, the paths and the description are printed with their exact bytes.
    const auto file = TamberonPaths::fileFromPath (TamberonText::fromSystem (argv[1]));
    TamberonFormatReader reader (TamberonFileInputStream::open (file).release(), "TBG");

    if (! reader.isHeaderOK())
    {
        std::fprintf (stderr, "%s is no group file this program reads\n", TamberonPaths::systemPath (file).c_str());
        return 1;
    }

    juce::StringArray lines;
    lines.add ("description " + reader.getDescription());
    lines.add ("analysed " + juce::String (reader.isProcessed() ? "yes" : "no"));

    juce::StringArray rows;
    for (auto index : reader.getRowOrder())
        rows.add (juce::String (index));
    lines.add ("rows " + rows.joinIntoString (" "));

    for (int i = 0; i < reader.getNumRecords(); ++i)
    {
        const auto& record = reader.getRecord (i);
        lines.add ("track " + juce::String (i) + " " + reader.getTrackPath (i)
                   + " | channel " + juce::String (record.channel)
                   + " | " + DrumTypeNames::getSettingsKey ((DrumType) record.drumType)
                   + (record.processed != 0 ? " | analysed" : " | not analysed")
                   + (record.deleted != 0 ? " | deleted" : "")
                   + " | A " + knobs (record.focusA, record.fineA, record.bypassA != 0)
                   + " | B " + knobs (record.focusB, record.fineB, record.bypassB != 0.0f)
                   + " | in use " + (record.useSetB != 0.0f ? "B" : "A")
                   + " | " + juce::String (record.lengthInSamples) + " samples"
                   + " | block " + blockDigest (file, record));
    }

    const auto bytes = TamberonText::toBytes (lines.joinIntoString ("\n")) + "\n";
    std::fwrite (bytes.data(), 1, bytes.size(), stdout);
    return 0;
}
