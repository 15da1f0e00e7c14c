#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <map>

/** The kind of drum on a track, as single-bit values. */
enum DrumType
{
    other = 1,
    kick = 2,
    snare = 4,
    tomHigh = 8,
    tomLow = 16,
    tomFloor = 32,
    overhead = 64,
    hiHat = 128
};

/** A per-track microphone kind, stored with the track. */
typedef int MicType;

/** Display names ("Kick", "OH", ...) and settings keys ("kick", "oh", ...) of the drum types. */
struct DrumTypeNames
{
    static juce::String getDisplayName (DrumType type);
    static juce::String getSettingsKey (DrumType type);
    /** The drum type stored under a settings key; false when the key names none. */
    static bool fromSettingsKey (const juce::String& key, DrumType& result);
    /** True for the eight single-bit values. */
    static bool isValid (int value);
    /** Kick, snare, hi-hat, high tom, low tom, floor tom, overhead, other. */
    static const std::array<DrumType, 8>& sortOrder();
};

//==============================================================================
/** The user-editable abbreviation lists per drum type and the drum-type guess made from them. */
class TamberonDictionary
{
public:
    TamberonDictionary() = default;

    /** Sets the eight lists to their defaults and adds them to the lookup (without emptying it). */
    void resetAbbreviations();
    /** Splits a list at unquoted "," and ";" and adds one lookup entry per piece. */
    void addAbbreviations (const juce::String& list, DrumType type);
    bool loadAbbreviationsFromFile (juce::PropertiesFile& settings);
    bool storeAbbreviationsToFile (juce::PropertiesFile& settings);

    /** The abbreviation list (the user's text) of a type. */
    juce::String getAbbreviations (DrumType type) const;
    void setAbbreviations (DrumType type, const juce::String& list);

    /** The first type in lookup order with an abbreviation that the file name contains; other when none. */
    DrumType guess (const juce::String& fileName) const;

    /** Splits a list into trimmed pieces (empty pieces stay); quotes protect separators. */
    static juce::StringArray splitList (const juce::String& list);

    /** The default list of a type. */
    static juce::String getDefaultAbbreviations (DrumType type);

private:
    std::map<DrumType, juce::String> lists;
    std::multimap<DrumType, juce::String> lookup;
};

//==============================================================================
/** Loads and saves the two folder settings between the settings file and TamberonRuntimeProperties. */
class TamberonFileIO
{
public:
    bool loadFileIOSettings (juce::PropertiesFile& settings);
    bool saveFileIOSettings (juce::PropertiesFile& settings);
};

//==============================================================================
class TamberonUtilities
{
public:
    /** Mixes a track's seven channels (stems 0..5, original in entry 6) into channel 0 of out, from start,
        by the focus, fine and bypass law. Returns the largest magnitude of the mixed span. Allocates nothing. */
    static float mixTamberonBuffers (juce::AudioSampleBuffer* out, juce::AudioSampleBuffer** stems,
                                     juce::AudioSampleBuffer* scratch, juce::int64 start, juce::int64 count,
                                     float focus, float fine, bool bypass);

    /** The gain of stem i (0..5) at a focus value, as the mixing law applies it. */
    static float getStemGain (int stem, float focus);
    /** The share of (original - stem mix) that the fine knob adds back. */
    static float getFineGain (float fine);
    /** Focus clamped to 0..5 and fine to 0..1; NaN reads as 0. */
    static float clampFocus (float focus);
    static float clampFine (float fine);

    /** count letters, each from 'a' to 'y'. */
    static juce::String getRandomFilename (int count);

    /** The system's reason why a write into file failed ("No space left on device", "File too
        large", "Permission denied"): systemError when the stream had one (see
        CheckedFileOutputStream::getSystemError), otherwise what the file tells afterwards: it reached
        the file-size limit of the process, or its volume is full; otherwise empty. */
    static juce::String writeFailureReason (const juce::File& file, const juce::String& systemError = {});

    /** Text from outside (a file's path, description or metadata): UTF-8 when the bytes are valid
        UTF-8, otherwise each byte taken as a Latin-1 character, so that no byte makes the text
        unreadable. Stops at a zero byte. (The framework's UTF-8 decoder must never see invalid bytes:
        it can read past their end.) */
    static juce::String textFromBytes (const char* bytes, size_t numBytes);

    static DrumType guessDrumTypeFromFilename (const juce::String& path);
    static MicType guessMicTypeFromFilename (const juce::String& path);

    //==============================================================================
    // Where the application keeps its files on this system.

    /** Folder of the settings file: $XDG_CONFIG_HOME/Tamberon (default ~/.config/Tamberon). */
    static juce::File getApplicationSupportFolder();
    /** The scratch folder: $XDG_DATA_HOME/Tamberon (default ~/.local/share/Tamberon). New groups' backing
        files, analysis outputs (default location) and the audio device file live here. */
    static juce::File getScratchFolder();
    /** Where the analysis writes its output files, following TamberonRuntimeProperties. */
    static juce::File getAnalysisOutputFolder();
    /** True when file lies directly in the scratch folder or the analysis output folder (compared by
        device and inode), whose files the program deletes: no group is ever saved there. */
    static bool isInScratchOrAnalysisOutputFolder (const juce::File& file);

    /** The running program's file, as the kernel names it (/proc/self/exe, links resolved), so that
        neither the name it was started by nor a change of the working folder can mislead it. */
    static juce::File getExecutableFile();

    /** The folder that relative resource paths ("./Resources/...") resolve against: the parent of the
        running executable's folder, unless overridden (tests point it at a fixture tree). */
    static juce::File getBundleContentsFolder();
    static void setBundleContentsFolderOverride (const juce::File& folder);   // File() clears it

    static TamberonDictionary dictionary;
    static TamberonFileIO fileIO;
};

/** Resolves a relative path such as "./Resources/fileBrowser/x.png" against the bundle's contents folder. */
juce::File GetResourceFile (const juce::String& relativePath);
