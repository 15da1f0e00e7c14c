#pragma once

#include <juce_core/juce_core.h>

/** The process-wide registry of warnings collected during imports and the check before an analysis.
    Texts are kept by kind and shown together later, one alert per kind. Safe to use from any thread. */
class TamberonMessageBox
{
public:
    enum MessageType
    {
        differentBitRates = 0,
        differentSampleRate = 1,
        missingFile = 2,
        corruptedFile = 3,
        missingFileAlt = 4,
        corruptedFileAlt = 5,
        shorterFile = 6,
        unsupportedSampleRate = 7,
        shortTracks = 8,
        tooShortToAnalyse = 9,
        longTracks = 10,
        largeGroup = 11
    };

    static constexpr int numMessageTypes = 12;

    /** Registers text under a kind; a text already registered (exact match) is ignored. */
    static void setMessage (const juce::String& text, MessageType type);
    static bool hasErrorToReport();
    /** The texts of one kind in registration order, each followed by "\n". */
    static juce::String getMessage (MessageType type);
    static juce::String getMessageTypeDescription (MessageType type);
    /** Only kinds 8 and 10 can be silenced by the user. */
    static bool isSuppressible (MessageType type);
    /** Empties the registry (the pop-ups do this after showing). */
    static void clearMessages();

    /** Guards the two lists: workers register warnings while the message thread may read them. Every
        operation above takes it; code that reads the lists directly holds it too. */
    static juce::CriticalSection& getLock();

    static juce::StringArray errorMessages;
    static juce::Array<MessageType> errorMessagesType;

    TamberonMessageBox() = delete;
};
