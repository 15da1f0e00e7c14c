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

    /** The texts registered so far, taken out of the registry at once: texts registered afterwards
        (while the pop-ups of these are open) wait for the next take. */
    struct Batch
    {
        juce::StringArray texts;
        juce::Array<MessageType> kinds;

        bool isEmpty() const noexcept       { return texts.isEmpty(); }
        /** The texts of one kind in registration order (kept when empty). */
        juce::StringArray getTexts (MessageType type) const;
    };

    static Batch takeMessages();

    /** Lines as an alert body: each followed by "\n"; beyond maxLines, the first maxLines - 1 lines
        and "... and N more", so that a long list never runs off the screen. */
    static juce::String listText (const juce::StringArray& lines, int maxLines = maxListedLines);

    /** Lines shown per alert before the rest is cut to "... and N more". */
    static constexpr int maxListedLines = 12;

    /** Guards the two lists: workers register warnings while the message thread may read them. Every
        operation above takes it; code that reads the lists directly holds it too. */
    static juce::CriticalSection& getLock();

    static juce::StringArray errorMessages;
    static juce::Array<MessageType> errorMessagesType;

    TamberonMessageBox() = delete;
};
