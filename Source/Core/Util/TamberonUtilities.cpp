/*
 * Gathers the program's shared helpers. It holds the table of drum types with their display names,
 * settings keys and default abbreviations, and the mixing law that turns focus and fine into gains
 * and adds stems into an output span. It also works out the program's folders from the XDG
 * variables, the settings and the executable's location. The abbreviation dictionary keeps each
 * type's list as text in lists and the parsed pieces in lookup, which guess reads. TamberonFileIO
 * copies the folder choices between a settings file and TamberonRuntimeProperties.
 */
#include "Util/TamberonUtilities.h"

#include "Util/SafeFileTransfer.h"
#include "Util/TamberonRuntimeProperties.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <sys/resource.h>

#include <limits.h>
#include <unistd.h>

// One dictionary and one folder-settings holder serve the whole program.
TamberonDictionary TamberonUtilities::dictionary;
TamberonFileIO TamberonUtilities::fileIO;

//==============================================================================
namespace
{
    struct DrumTypeInfo
    {
        DrumType type;
        const char* displayName;
        const char* settingsKey;
        const char* defaultAbbreviations;
    };

    // The default lists are separated by ';' and split by splitList, which also accepts ','.
    const DrumTypeInfo drumTypeInfos[] = {
        { DrumType::other,    "Other",     "other",    "ride; cymbal" },
        { DrumType::kick,     "Kick",      "kick",     "kick; kik; kck; bd; bass_drum; bass_drm; bassdrum; bass" },
        { DrumType::snare,    "Snare",     "snare",    "snare; snr; sn" },
        { DrumType::tomHigh,  "High Tom",  "tomHigh",  "high; tom3; tom_3; tom 3; T3" },
        { DrumType::tomLow,   "Low Tom",   "tomLow",   "low; tom2; tom_2; tom 2; tom; T2" },
        { DrumType::tomFloor, "Floor Tom", "tomFloor", "floor; flr; tom1; tom_1; tom 1; T1" },
        { DrumType::overhead, "OH",        "oh",       "oh" },
        { DrumType::hiHat,    "HiHat",     "hiHat",    "hh; hat" },
    };

    const DrumTypeInfo* findInfo (DrumType type)
    {
        for (auto& info : drumTypeInfos)
            if (info.type == type)
                return &info;

        return nullptr;
    }

    // The override can be set at any time, so every read and write of it holds bundleContentsLock.
    juce::File overriddenBundleContents;
    juce::CriticalSection bundleContentsLock;

    juce::File xdgFolder (const char* variable, const char* fallbackBelowHome)
    {
        const juce::String value (std::getenv (variable));

        // An unset, empty or relative value falls back to the folder below home.
        if (value.isNotEmpty() && juce::File::isAbsolutePath (value))
            return juce::File (value);

        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (fallbackBelowHome);
    }
}

juce::String DrumTypeNames::getDisplayName (DrumType type)
{
    auto* info = findInfo (type);
    return info != nullptr ? info->displayName : "Other";
}

juce::String DrumTypeNames::getSettingsKey (DrumType type)
{
    auto* info = findInfo (type);
    return info != nullptr ? info->settingsKey : "other";
}

// The comparison is case-sensitive, and result is left unchanged when no key matches.
bool DrumTypeNames::fromSettingsKey (const juce::String& key, DrumType& result)
{
    for (auto& info : drumTypeInfos)
    {
        if (key == info.settingsKey)
        {
            result = info.type;
            return true;
        }
    }

    return false;
}

bool DrumTypeNames::isValid (int value)
{
    // Checked as an integer: a value outside the enumeration must not be converted to it.
    for (auto& info : drumTypeInfos)
        if (value == static_cast<int> (info.type))
            return true;

    return false;
}

const std::array<DrumType, 8>& DrumTypeNames::sortOrder()
{
    static const std::array<DrumType, 8> order { DrumType::kick, DrumType::snare, DrumType::hiHat,
                                                 DrumType::tomHigh, DrumType::tomLow, DrumType::tomFloor,
                                                 DrumType::overhead, DrumType::other };
    return order;
}

//==============================================================================
// The mixing law

float TamberonUtilities::clampFocus (float focus)
{
    // jlimit would pass NaN through unchanged, since every comparison with it is false, so NaN is
    // mapped to 0 first.
    if (std::isnan (focus))
        return 0.0f;

    return juce::jlimit (0.0f, 5.0f, focus);
}

float TamberonUtilities::clampFine (float fine)
{
    if (std::isnan (fine))
        return 0.0f;

    return juce::jlimit (0.0f, 1.0f, fine);
}

// Stems up to 5 - focus pass whole, the next stem fades, and the rest are silent. For focus 2.5,
// stems 0 to 2 get 1, stem 3 gets 0.001^0.5 (about 0.032, or -30 dB), and stems 4 and 5 get 0.
// Focus 0 passes all six stems; focus 5 passes only stem 0.
float TamberonUtilities::getStemGain (int stem, float focus)
{
    focus = clampFocus (focus);
    const int wholeSteps = static_cast<int> (focus);   // truncated toward zero
    const float fraction = focus - static_cast<float> (wholeSteps);

    if (5.0f - focus >= static_cast<float> (stem))
        return 1.0f;

    if (stem < 6 - wholeSteps)
        // a fade of -60 dB per whole step of focus, taken from the single-precision 0.001
        return static_cast<float> (std::pow (static_cast<double> (0.001f), static_cast<double> (fraction)));

    // At a whole focus such as 2, the stem after the full ones fails stem < 6 - wholeSteps and
    // gets 0, so no partial fade is left.
    return 0.0f;
}

float TamberonUtilities::getFineGain (float fine)
{
    fine = clampFine (fine);
    const float exponent = fine * -1.0001447f;
    // fine 0 gives exponent 0 and so a gain of exactly 0; the gain rises with fine to about 1 at
    // fine 1.
    const double gain = (std::pow (static_cast<double> (0.001f), static_cast<double> (exponent)) - 1.0) / 1000.0;
    return static_cast<float> (gain);
}

// Adds into channel 0 of out over [start, start + count) from stems 0 to 5 and the original in
// stems[6], each read from its sample 0, and returns the span's peak. out is not cleared first,
// and scratch must hold count samples.
float TamberonUtilities::mixTamberonBuffers (juce::AudioSampleBuffer* out, juce::AudioSampleBuffer** stems,
                                             juce::AudioSampleBuffer* scratch, juce::int64 start, juce::int64 count,
                                             float focus, float fine, bool bypass)
{
    jassert (out != nullptr && stems != nullptr && scratch != nullptr);

    const int startSample = static_cast<int> (start);
    const int numSamples = static_cast<int> (count);

    if (numSamples <= 0)
        return 0.0f;

    // Bypass adds the original at unity gain and skips the focus and fine stages.
    if (bypass)
    {
        out->addFrom (0, startSample, *stems[6], 0, 0, numSamples, 1.0f);
        return out->getMagnitude (0, startSample, numSamples);
    }

    for (int stem = 0; stem < 6; ++stem)
    {
        const float gain = getStemGain (stem, focus);

        if (gain > 0.0f)
            out->addFrom (0, startSample, *stems[stem], 0, 0, numSamples, gain);
    }

    // What the focus removed: the original minus everything now in the span.
    scratch->copyFrom (0, 0, *stems[6], 0, 0, numSamples);
    // scratch becomes the original minus all of out's span, including anything out held before
    // this call; fine then adds that remainder back at getFineGain.
    scratch->addFrom (0, 0, *out, 0, startSample, numSamples, -1.0f);
    out->addFrom (0, startSample, *scratch, 0, 0, numSamples, getFineGain (fine));

    return out->getMagnitude (0, startSample, numSamples);
}

//==============================================================================
juce::String TamberonUtilities::writeFailureReason (const juce::File& file, const juce::String& systemError)
{
    // The system's own error wins. Without it, a file at or above the process's file size limit
    // gives EFBIG's text, less than 64 KiB free on its volume gives ENOSPC's, and otherwise the
    // result is empty.
    if (systemError.isNotEmpty())
        return systemError;

    rlimit limit {};

    if (getrlimit (RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
         && file.getSize() >= (juce::int64) limit.rlim_cur)
        return std::strerror (EFBIG);

    if (file.getBytesFreeOnVolume() < (1 << 16))
        return std::strerror (ENOSPC);

    return {};
}

juce::String TamberonUtilities::textFromBytes (const char* bytes, size_t numBytes)
{
    if (bytes == nullptr || numBytes == 0)
        return {};

    // The text ends at the first zero byte within numBytes, if there is one.
    const auto* end = static_cast<const char*> (std::memchr (bytes, 0, numBytes));
    const auto length = end != nullptr ? (size_t) (end - bytes) : numBytes;

    if (length == 0)
        return {};

    if (length <= (size_t) std::numeric_limits<int>::max() - 4)
    {
        // Zeros after the text keep the decoder inside the buffer whatever the bytes are.
        std::vector<char> terminated (length + 4, 0);
        std::copy_n (bytes, length, terminated.begin());

        // Valid UTF-8 is decoded as UTF-8. Other bytes, or a length too large for int, become one
        // character per byte (code points 0 to 255), each of which may need two UTF-8 bytes, hence
        // the preallocation.
        if (juce::CharPointer_UTF8::isValidString (terminated.data(), (int) length))
            return juce::String::fromUTF8 (terminated.data(), (int) length);
    }

    juce::String result;
    result.preallocateBytes (length * 2);

    for (size_t i = 0; i < length; ++i)
        result += (juce::juce_wchar) (unsigned char) bytes[i];

    return result;
}

juce::String TamberonUtilities::getRandomFilename (int count)
{
    // A generator of its own per call, seeded from the system's entropy source mixed with the clock,
    // so two calls in the same millisecond (or on two threads) still draw different names.
    std::random_device device;
    std::seed_seq seed { device(), device(),
                         static_cast<unsigned int> (juce::Time::getHighResolutionTicks()),
                         static_cast<unsigned int> (juce::Time::currentTimeMillis()) };
    std::mt19937 generator (seed);
    std::uniform_int_distribution<int> letter (0, 24);   // 'a' to 'y'

    juce::String name;
    name.preallocateBytes (static_cast<size_t> (juce::jmax (0, count)) + 1);

    for (int i = 0; i < count; ++i)
        name << juce::String::charToString (static_cast<juce::juce_wchar> ('a' + letter (generator)));

    return name;
}

DrumType TamberonUtilities::guessDrumTypeFromFilename (const juce::String& path)
{
    // Only the part after the last '/' is matched, so folder names cannot decide the type; a path
    // with no '/' is matched whole.
    return dictionary.guess (path.fromLastOccurrenceOf ("/", false, false));
}

MicType TamberonUtilities::guessMicTypeFromFilename (const juce::String&)
{
    return 1;
}

//==============================================================================
juce::File TamberonUtilities::getApplicationSupportFolder()
{
    return xdgFolder ("XDG_CONFIG_HOME", ".config").getChildFile ("Tamberon");
}

juce::File TamberonUtilities::getScratchFolder()
{
    return xdgFolder ("XDG_DATA_HOME", ".local/share").getChildFile ("Tamberon");
}

juce::File TamberonUtilities::getAnalysisOutputFolder()
{
    auto& properties = TamberonRuntimeProperties::getInstance();

    // The scratch folder is used unless a custom location is chosen and absolute; a chosen
    // location gets a Tamberon subfolder of its own.
    if (properties.useDefaultTempFileLocation || ! juce::File::isAbsolutePath (properties.tempFileLocation))
        return getScratchFolder();

    return juce::File (properties.tempFileLocation).getChildFile ("Tamberon");
}

bool TamberonUtilities::isInScratchOrAnalysisOutputFolder (const juce::File& file)
{
    // Only the file's direct folder is compared, so a file in a subfolder of either folder does
    // not count; SafeFileTransfer::isSameFile is also asked when the paths differ.
    const auto folder = file.getParentDirectory();

    for (auto& kept : { getScratchFolder(), getAnalysisOutputFolder() })
        if (folder == kept || SafeFileTransfer::isSameFile (folder, kept))
            return true;

    return false;
}

juce::File TamberonUtilities::getExecutableFile()
{
    // The framework would resolve the name the program was started by against the current working
    // folder, which is wrong once the name was relative and the working folder has changed.
    static const juce::File executable = []
    {
        // readlink does not add a terminating zero, so its returned length bounds the text; on
        // failure the framework's own answer is used instead. The value is computed once, on the
        // first call.
        char path[PATH_MAX + 1] = {};
        const auto length = ::readlink ("/proc/self/exe", path, PATH_MAX);

        if (length > 0 && length <= PATH_MAX)
            return juce::File (juce::String::fromUTF8 (path, (int) length));

        return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    }();

    return executable;
}

juce::File TamberonUtilities::getBundleContentsFolder()
{
    {
        const juce::ScopedLock sl (bundleContentsLock);

        // A default File means no override is set; the lock is released before the executable's
        // folder is worked out.
        if (overriddenBundleContents != juce::File())
            return overriddenBundleContents;
    }

    // This is the executable's grandparent: for /opt/app/bin/prog it is /opt/app.
    return getExecutableFile().getParentDirectory().getParentDirectory();
}

// Passing a default File clears the override.
void TamberonUtilities::setBundleContentsFolderOverride (const juce::File& folder)
{
    const juce::ScopedLock sl (bundleContentsLock);
    overriddenBundleContents = folder;
}

juce::File GetResourceFile (const juce::String& relativePath)
{
    return TamberonUtilities::getBundleContentsFolder().getChildFile (relativePath);
}

//==============================================================================
// The abbreviation dictionary

juce::String TamberonDictionary::getDefaultAbbreviations (DrumType type)
{
    auto* info = findInfo (type);
    return info != nullptr ? info->defaultAbbreviations : "";
}

// Pieces are split at ',' or ';' outside quotes and then trimmed; quote characters stay in the
// piece, and an unclosed quote runs to the end. Empty pieces are kept, so "kick;;bd;" gives
// "kick", "", "bd" and "". An empty list gives no pieces.
juce::StringArray TamberonDictionary::splitList (const juce::String& list)
{
    juce::StringArray pieces;

    if (list.isEmpty())
        return pieces;

    juce::String current;
    juce::juce_wchar openQuote = 0;

    for (auto p = list.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (openQuote != 0)
        {
            if (c == openQuote)
                openQuote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            openQuote = c;
        }
        else if (c == ',' || c == ';')
        {
            pieces.add (current.trim());
            current.clear();
            continue;
        }

        current += juce::String::charToString (c);
    }

    pieces.add (current.trim());
    return pieces;
}

// Adds to lookup without removing the type's earlier entries.
void TamberonDictionary::addAbbreviations (const juce::String& list, DrumType type)
{
    for (auto& piece : splitList (list))
        lookup.emplace (type, piece);   // equal keys keep their insertion order
}

void TamberonDictionary::resetAbbreviations()
{
    // lists gets each table type's default text, and its pieces are then added to lookup, which is
    // not cleared here.
    for (auto& info : drumTypeInfos)
        lists[info.type] = info.defaultAbbreviations;

    for (auto type : { DrumType::kick, DrumType::snare, DrumType::tomFloor, DrumType::tomHigh,
                       DrumType::tomLow, DrumType::overhead, DrumType::hiHat, DrumType::other })
        addAbbreviations (lists[type], type);
}

bool TamberonDictionary::loadAbbreviationsFromFile (juce::PropertiesFile& settings)
{
    // A file without the kick key is treated as never having held the lists, and nothing is
    // changed.
    if (! settings.isValidFile() || ! settings.containsKey ("kick"))
        return false;

    lookup.clear();

    for (auto type : { DrumType::kick, DrumType::snare, DrumType::tomFloor, DrumType::tomHigh,
                       DrumType::tomLow, DrumType::overhead, DrumType::hiHat, DrumType::other })
    {
        // A missing key gives an empty list, which adds no pieces to lookup for that type.
        lists[type] = settings.getValue (DrumTypeNames::getSettingsKey (type), {});
        addAbbreviations (lists[type], type);
    }

    return true;
}

bool TamberonDictionary::storeAbbreviationsToFile (juce::PropertiesFile& settings)
{
    if (! settings.isValidFile())
        return false;

    for (auto type : { DrumType::kick, DrumType::snare, DrumType::tomHigh, DrumType::tomLow,
                       DrumType::tomFloor, DrumType::overhead, DrumType::hiHat, DrumType::other })
        settings.setValue (DrumTypeNames::getSettingsKey (type), lists[type]);

    return SafeFileTransfer::savePropertiesIfNeeded (settings);
}

juce::String TamberonDictionary::getAbbreviations (DrumType type) const
{
    auto it = lists.find (type);
    return it != lists.end() ? it->second : juce::String();
}

// Only the text changes; lookup keeps its old pieces until loadAbbreviationsFromFile or
// resetAbbreviations adds them again.
void TamberonDictionary::setAbbreviations (DrumType type, const juce::String& list)
{
    lists[type] = list;
}

DrumType TamberonDictionary::guess (const juce::String& fileName) const
{
    // Entries are tried in the map's key order and, within a type, in list order; the first piece
    // found in the name, ignoring case, wins. An empty piece matches every name, so "kick;" makes
    // kick the answer for any name that reaches it.
    for (auto& [type, abbreviation] : lookup)
        if (abbreviation.isEmpty() || fileName.containsIgnoreCase (abbreviation))
            return type;

    return DrumType::other;
}

//==============================================================================
// Folder settings

bool TamberonFileIO::loadFileIOSettings (juce::PropertiesFile& settings)
{
    if (! settings.isValidFile())
        return false;

    auto& properties = TamberonRuntimeProperties::getInstance();

    if (settings.containsKey ("tempFileLocation"))
    {
        const auto location = settings.getValue ("tempFileLocation");

        // A location that is not an existing absolute folder is ignored: the default location stays.
        if (juce::File::isAbsolutePath (location) && juce::File (location).isDirectory())
        {
            properties.tempFileLocation = location;
            properties.useDefaultTempFileLocation = false;
        }
    }

    // Any stored export path, even an empty one, turns off asking for a folder.
    if (settings.containsKey ("exportPath"))
    {
        properties.exportPath = settings.getValue ("exportPath");
        properties.askForExportFolder = false;
    }

    return true;
}

bool TamberonFileIO::saveFileIOSettings (juce::PropertiesFile& settings)
{
    if (! settings.isValidFile())
        return false;

    auto& properties = TamberonRuntimeProperties::getInstance();

    // A key is written only for a choice that differs from the default and is removed otherwise,
    // which matches what loadFileIOSettings reads back.
    if (properties.askForExportFolder)
        settings.removeValue ("exportPath");
    else
        settings.setValue ("exportPath", properties.exportPath);

    if (properties.useDefaultTempFileLocation)
        settings.removeValue ("tempFileLocation");
    else
        settings.setValue ("tempFileLocation", properties.tempFileLocation);

    return true;
}
