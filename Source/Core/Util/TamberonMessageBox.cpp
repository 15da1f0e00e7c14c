/*
 * Keeps a process-wide list of warning texts, paired index by index with their kinds, behind one
 * lock. Workers add texts with setMessage. The message thread either reads one kind at a time with
 * getMessage and then calls clearMessages, or takes everything at once with takeMessages and
 * splits the Batch by kind. getMessageTypeDescription and listText build an alert's heading and
 * body.
 */
#include "Util/TamberonMessageBox.h"

// errorMessages and errorMessagesType always grow, shrink and swap together, so index i of one is
// the kind of index i of the other.
juce::StringArray TamberonMessageBox::errorMessages;
juce::Array<TamberonMessageBox::MessageType> TamberonMessageBox::errorMessagesType;

juce::CriticalSection& TamberonMessageBox::getLock()
{
    static juce::CriticalSection lock;
    return lock;
}

void TamberonMessageBox::setMessage (const juce::String& text, MessageType type)
{
    const juce::ScopedLock sl (getLock());

    // Duplicates are found by text alone: the same text under a second kind is not added again and
    // keeps its first kind.
    if (errorMessages.contains (text))
        return;

    errorMessages.add (text);
    errorMessagesType.add (type);
}

bool TamberonMessageBox::hasErrorToReport()
{
    const juce::ScopedLock sl (getLock());
    return ! errorMessages.isEmpty();
}

juce::String TamberonMessageBox::getMessage (MessageType type)
{
    const juce::ScopedLock sl (getLock());
    juce::String result;

    for (int i = 0; i < errorMessages.size(); ++i)
        if (errorMessagesType[i] == type)
            result << errorMessages[i] << "\n";

    return result;
}

juce::String TamberonMessageBox::getMessageTypeDescription (MessageType type)
{
    // Kinds 2 and 4 share one heading, as do 3 and 5; any other value gets the default text.
    switch (static_cast<int> (type))
    {
        case differentBitRates:     return "The following group seems to contain files with different bitrates.";
        case differentSampleRate:   return "The following files were not added: their sample rate differs from the group's.";
        case missingFile:
        case missingFileAlt:        return "The following files appear to be missing.";
        case corruptedFile:
        case corruptedFileAlt:      return "The following files appear to be corrupted or unsupported.";
        case shorterFile:           return "The following files appear to be smaller in length.";
        case unsupportedSampleRate: return "The following files have unsupported samplerate.";
        case shortTracks:           return "The group contains tracks of small duration. In order to get the best possible results, please consider merging groups of smaller tracks.";
        case tooShortToAnalyse:     return "The following files are of too small duration to be analysed. They will be discarded.";
        case longTracks:            return "The group contains tracks of large duration. Analysis of extremely large tracks may result in unstable behavior. Please consider splitting the material to smaller groups.";
        case largeGroup:            return "You are attempting to analyze a large group. To ensure fast and accurate analysis, consider removing any tracks that are unnecessary, empty or consist only of leakage.";
        default:                    return "Unclassified error occured.";
    }
}

bool TamberonMessageBox::isSuppressible (MessageType type)
{
    return type == shortTracks || type == longTracks;
}

void TamberonMessageBox::clearMessages()
{
    const juce::ScopedLock sl (getLock());
    errorMessages.clear();
    errorMessagesType.clear();
}

TamberonMessageBox::Batch TamberonMessageBox::takeMessages()
{
    const juce::ScopedLock sl (getLock());
    Batch batch;
    // Swapping moves both lists out under the lock and leaves the registry empty, so texts added
    // later start a fresh list.
    batch.texts.swapWith (errorMessages);
    batch.kinds.swapWith (errorMessagesType);
    return batch;
}

juce::StringArray TamberonMessageBox::Batch::getTexts (MessageType type) const
{
    juce::StringArray result;

    for (int i = 0; i < texts.size(); ++i)
        if (kinds[i] == type)
            result.add (texts[i]);

    return result;
}

juce::String TamberonMessageBox::listText (const juce::StringArray& lines, int maxLines)
{
    // With maxLines 12 and 20 lines, 11 are shown and "... and 9 more" follows, so the alert holds
    // 12 lines. A non-empty list with maxLines 0 or less shows no lines and only the summary.
    const int shown = lines.size() <= maxLines ? lines.size() : juce::jmax (0, maxLines - 1);
    juce::String result;

    for (int i = 0; i < shown; ++i)
        result << lines[i] << "\n";

    if (shown < lines.size())
        result << "... and " << (lines.size() - shown) << " more\n";

    return result;
}
