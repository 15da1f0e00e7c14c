#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The audio formats an export writes. */
enum class ExportFormat
{
    wav,
    aiff,
    caf
};

/** How exported files are named and which format each gets.

    A target is named after the track's source file (its name as TamberonFileNames takes it): its base
    name, the channel suffix ("_L" or "_R" for a channel of a source with two or more channels), "_Processed" for an analysed track, and the
    source's extension in its own letter case. The extension is taken from the file name alone and is
    kept only when it is one the export writes (wav, aif, aiff, caf in any case); any other name keeps
    all of its characters as the base and gets ".wav" appended, so a file is only ever written under
    one of those four extensions and no two different source names meet in one target. */
struct ExportNaming
{
    /** The file name (no folders) of a track's exported file. A number above 1 goes after the base name
        and the channel suffix: "Kick_2_Processed.wav". */
    static juce::String getTargetFileName (const juce::String& sourcePath, int sourceChannels, int channel,
                                           bool processed, int number = 1);

    /** What names one track's exported file. */
    struct TrackName
    {
        juce::String sourcePath;
        int sourceChannels = 1;
        int channel = 1;
        bool processed = false;
    };

    /** The file names of tracks exported together into one folder, in their order, no two alike: each
        track gets its name by the rule above, and a track whose name an earlier one took gets the first
        number from 2 on that gives a name no other track has ("Kick_2_Processed.wav" for a second
        Kick.wav, from another folder or imported twice). */
    static juce::StringArray getDistinctTargetFileNames (const std::vector<TrackName>& tracks);

    /** The exported file of a track inside a folder. */
    static juce::File getTargetFile (const juce::File& folder, const juce::String& sourcePath,
                                     int sourceChannels, int channel, bool processed);

    /** The suffix of an analysed track's exported file, before the extension. */
    static constexpr const char* processedSuffix = "_Processed";

    /** True when a file name carries processedSuffix before its extension: a file that an export of
        this program wrote ("Floor_Processed.wav"), which folder imports leave out. */
    static bool isProcessedExportName (const juce::String& fileName);

    /** The format a target gets from its extension, compared without regard to case:
        AIFF for ".aif" and ".aiff", CAF for ".caf", WAV for every other name. */
    static ExportFormat getFormatForFileName (const juce::String& fileName);
};
