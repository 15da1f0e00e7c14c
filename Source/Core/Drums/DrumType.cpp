/*
 * Maps each drum type to a display name and a settings key through one table that every lookup
 * searches linearly. A value missing from the table reads as "Other" and "other". sortOrder gives
 * a fixed listing order of its own, independent of the table's order.
 */
#include "Drums/DrumType.h"

namespace
{
    // One row of the table: the enum value with its two strings, both string literals, so the
    // stored pointers stay valid for the whole run.
    struct DrumTypeName
    {
        DrumType type;
        const char* displayName;
        const char* settingsKey;
    };

    const DrumTypeName drumTypeNames[] = {
        { DrumType::other,    "Other",     "other" },
        { DrumType::kick,     "Kick",      "kick" },
        { DrumType::snare,    "Snare",     "snare" },
        { DrumType::tomHigh,  "High Tom",  "tomHigh" },
        { DrumType::tomLow,   "Low Tom",   "tomLow" },
        { DrumType::tomFloor, "Floor Tom", "tomFloor" },
        { DrumType::overhead, "OH",        "oh" },
        { DrumType::hiHat,    "HiHat",     "hiHat" },
    };

    // Returns null for a value that is in no row; the two getters below turn that into the names
    // of other.
    const DrumTypeName* findName (DrumType type)
    {
        for (auto& name : drumTypeNames)
            if (name.type == type)
                return &name;

        return nullptr;
    }
}

juce::String DrumTypeNames::getDisplayName (DrumType type)
{
    auto* name = findName (type);
    return name != nullptr ? name->displayName : "Other";
}

juce::String DrumTypeNames::getSettingsKey (DrumType type)
{
    auto* name = findName (type);
    return name != nullptr ? name->settingsKey : "other";
}

// juce::String equality is case-sensitive, so "Kick" matches no row; on no match result is left
// untouched.
bool DrumTypeNames::fromSettingsKey (const juce::String& key, DrumType& result)
{
    for (auto& name : drumTypeNames)
    {
        if (key == name.settingsKey)
        {
            result = name.type;
            return true;
        }
    }

    return false;
}

bool DrumTypeNames::isValid (int value)
{
    // Checked as an integer: a value outside the enumeration must not be converted to it.
    for (auto& name : drumTypeNames)
        if (value == static_cast<int> (name.type))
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
