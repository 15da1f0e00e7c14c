// The warning registry is filled from import workers while the message thread may read it.
#include "Util/TamberonMessageBox.h"

#include <gtest/gtest.h>

#include <thread>

TEST (WarningRegistryThreads, WarningsRegisteredFromSeveralThreadsAreAllKept)
{
    TamberonMessageBox::clearMessages();
    constexpr int perThread = 2000;

    auto registerMany = [] (const juce::String& prefix)
    {
        for (int i = 0; i < perThread; ++i)
            TamberonMessageBox::setMessage (prefix + juce::String (i), TamberonMessageBox::missingFile);
    };

    std::thread a (registerMany, "/a/"), b (registerMany, "/b/");
    int reads = 0;

    // The message thread reads meanwhile.
    while (TamberonMessageBox::getMessage (TamberonMessageBox::missingFile).length() == 0 || reads < 100)
        ++reads;

    a.join();
    b.join();

    const juce::ScopedLock sl (TamberonMessageBox::getLock());
    EXPECT_EQ (TamberonMessageBox::errorMessages.size(), 2 * perThread);
    EXPECT_EQ (TamberonMessageBox::errorMessagesType.size(), 2 * perThread);
    TamberonMessageBox::clearMessages();
}
