#pragma once

// Program starters for tests: one that records the command lines it is handed (nothing is launched),
// and a fake "xdg-open" on the PATH for the application's own starter.
#include "System/TamberonProcessStarter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

/** Records the command lines and answers as told; keeps what the caller wants told of a later
    failure, so that a test can fail a started program whenever it likes. */
struct RecordingStarter
{
    std::vector<juce::StringArray> commands;
    std::vector<TamberonProcessStarter::LateFailure> lateFailures;
    /** Empty: the start succeeds; otherwise it fails with this reason. */
    juce::String failure;

    TamberonProcessStarter::Starter get()
    {
        return [this] (const juce::StringArray& command, TamberonProcessStarter::LateFailure failedLater)
        {
            commands.push_back (command);
            lateFailures.push_back (std::move (failedLater));
            return failure.isEmpty() ? juce::Result::ok() : juce::Result::fail (failure);
        };
    }
};

/** While it exists, the PATH holds a folder of its own first: with a script body, an "xdg-open" that
    runs it; with an empty body, the PATH is that (empty) folder alone, so no xdg-open is found. */
struct FakeXdgOpen
{
    FakeXdgOpen (const juce::File& folder, const juce::String& body)
        : bin (folder.getChildFile ("fake-bin")), oldPath (juce::SystemStats::getEnvironmentVariable ("PATH", {}))
    {
        EXPECT_TRUE (bin.createDirectory());

        if (body.isEmpty())
        {
            ::setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);
            return;
        }

        const auto script = bin.getChildFile ("xdg-open");
        EXPECT_TRUE (script.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n"));
        EXPECT_TRUE (script.setExecutePermission (true));
        ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~FakeXdgOpen()   { ::setenv ("PATH", oldPath.toRawUTF8(), 1); }

    juce::File bin;
    juce::String oldPath;
};
