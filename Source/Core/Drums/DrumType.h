#pragma once

#include <juce_core/juce_core.h>

#include <array>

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

/** True for the types the analysis gives stems (every type but overhead and other). */
inline bool isAnalysedDrumType (DrumType type) noexcept
{
    return type != DrumType::overhead && type != DrumType::other;
}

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
