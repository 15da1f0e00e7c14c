/*
 * Turns a track's source path, channel, processed flag and a number into the file name its export
 * is written under, and maps such a name back to a format and to whether it is processed output.
 * getTargetFileName holds the one naming rule. getDistinctTargetFileNames calls it again with
 * rising numbers until every track in a folder has its own name. getTargetFile places the name in
 * a folder. The two helpers below pick out a name's extension and test it against the writable
 * list.
 */
#include "Jobs/ExportNaming.h"

#include "Util/TamberonFileNames.h"

#include <set>

namespace
{
    const char* const writableExtensions[] = { ".wav", ".aif", ".aiff", ".caf" };

    bool isWritableExtension (const juce::String& extension)
    {
        for (auto* known : writableExtensions)
            if (extension.equalsIgnoreCase (known))
                return true;

        return false;
    }

    juce::String getExtension (const juce::String& fileName)
    {
        // lastIndexOfChar gives -1 when there is no dot. Otherwise the substring keeps the dot and
        // the original case: "Kick.WAV" gives ".WAV", and "Kick" gives an empty string.
        const int dot = fileName.lastIndexOfChar ('.');
        return dot >= 0 ? fileName.substring (dot) : juce::String();
    }
}

juce::String ExportNaming::getTargetFileName (const juce::String& sourcePath, int sourceChannels, int channel,
                                              bool processed, int number)
{
    const auto name = TamberonFileNames::nameOf (sourcePath);
    auto extension = getExtension (name);
    juce::String base;

    // "Kick.mp3" fails this test, so it keeps all its characters as the base and becomes
    // "Kick.mp3.wav"; "Kick.AIF" keeps ".AIF".
    if (isWritableExtension (extension))
    {
        base = name.dropLastCharacters (extension.length());
    }
    else
    {
        base = name;
        extension = ".wav";
    }

    // Numbers 1 and below add nothing. For number 2 on a processed "Kick.wav" with no channel
    // suffix this gives "Kick" + "_2" + "_Processed" + ".wav".
    return base + TamberonFileNames::channelSuffix (sourceChannels, channel) + (number > 1 ? "_" + juce::String (number) : juce::String())
           + (processed ? processedSuffix : "") + extension;
}

juce::StringArray ExportNaming::getDistinctTargetFileNames (const std::vector<TrackName>& tracks)
{
    auto nameOf = [] (const TrackName& t, int number)
    {
        return getTargetFileName (t.sourcePath, t.sourceChannels, t.channel, t.processed, number);
    };

    // Every track's own name is kept from the numbered ones: a later "Kick_2.wav" keeps its name even
    // when a second Kick.wav comes before it.
    std::set<juce::String> ownNames, taken;

    for (auto& t : tracks)
        ownNames.insert (nameOf (t, 1));

    juce::StringArray names;

    for (auto& t : tracks)
    {
        auto name = nameOf (t, 1);

        if (taken.count (name) != 0)
        {
            int number = 2;

            // Trace for Kick.wav, Kick.wav, Kick_2.wav (one channel each): the second Kick tries
            // 2, finds "Kick_2.wav" among the own names, and takes "Kick_3.wav".
            while (taken.count (name = nameOf (t, number)) != 0 || ownNames.count (name) != 0)
                ++number;
        }

        taken.insert (name);
        names.add (name);
    }

    return names;
}

juce::File ExportNaming::getTargetFile (const juce::File& folder, const juce::String& sourcePath,
                                        int sourceChannels, int channel, bool processed)
{
    // The name holds no separator and always ends in an extension, so it is one entry of the folder.
    return folder.getChildFile (getTargetFileName (sourcePath, sourceChannels, channel, processed));
}

ExportFormat ExportNaming::getFormatForFileName (const juce::String& fileName)
{
    // The extension is taken from the name that nameOf returns, as in getTargetFileName, so both
    // functions read the same extension.
    const auto extension = getExtension (TamberonFileNames::nameOf (fileName));

    if (extension.equalsIgnoreCase (".aif") || extension.equalsIgnoreCase (".aiff"))
        return ExportFormat::aiff;

    if (extension.equalsIgnoreCase (".caf"))
        return ExportFormat::caf;

    return ExportFormat::wav;
}

bool ExportNaming::isProcessedExportName (const juce::String& fileName)
{
    // Only the last extension is stripped, so "Floor_Processed.wav" passes. The endsWith
    // comparison is case-sensitive.
    return juce::File::createFileWithoutCheckingPath (fileName).getFileNameWithoutExtension().endsWith (processedSuffix);
}
