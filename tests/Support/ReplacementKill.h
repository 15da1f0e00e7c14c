#pragma once

// Kill tests of a write that replaces a file whole (through a temporary file beside it that is renamed
// over it): the write runs in children killed with SIGKILL (KillInjection) at the first, middle and last
// byte of every write it makes in the file's folder, and one byte short of its end. Wherever it is
// killed the file holds its bytes from before the write or those of a whole run, and what the next
// start removes (LeftoverRecords) leaves the folder as it was.
#include "KillInjection.h"
#include "Model/GroupFileCheck.h"
#include "Storage/LeftoverRecords.h"
#include "Storage/TamberonScratchFolder.h"
#include "Util/TamberonPaths.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ReplacementKill
{
    /** The file's bytes, with a mark after them that tells an empty file from a missing one. */
    inline std::string bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;

        if (! file.existsAsFile() || ! file.loadFileAsData (block))
            return {};

        const auto bytes = block.isEmpty() ? std::string() : std::string (static_cast<const char*> (block.getData()), block.getSize());
        return bytes + "\1";
    }

    inline juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;

        for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.add (f.getFileName());

        names.sort (false);
        return names;
    }

    /** Runs what the next start runs: the owner of the scratch folder empties it and the private
        folder (when given), and deals with the recorded leftovers. With unsavedGroups, as the program
        does: the groups a run left unsaved stay and are listed there (else they go as well). */
    inline void startAgain (const juce::File& privateFolder = {}, juce::Array<juce::File>* unsavedGroups = nullptr,
                            juce::StringArray* notes = nullptr)
    {
        TamberonScratchFolder::Lock lock (TamberonPaths::getScratchFolder());
        ASSERT_TRUE (lock.tryAcquire());
        ASSERT_TRUE (TamberonScratchFolder::cleanUp (lock, GroupFileCheck::isGroupFile, privateFolder, notes,
                                                     unsavedGroups != nullptr ? GroupFileCheck::holdsTracks
                                                                              : TamberonScratchFolder::ContentCheck(),
                                                     unsavedGroups));
    }

    /** The names of the records of files in flight (LeftoverRecords). */
    inline juce::StringArray recordNames()
    {
        juce::StringArray names;

        for (auto& f : LeftoverRecords::getRecordsFolder (TamberonPaths::getScratchFolder()).findChildFiles (juce::File::findFiles, false, "*"))
            names.add (f.getFileName());

        return names;
    }

    /** No scratch file in the scratch folder and no record of a file in flight but those named in
        earlier (this process's own, of files it still holds or has removed: a start leaves those). */
    inline void expectNoScratchFileOrRecord (const juce::StringArray& earlier = {})
    {
        const auto scratch = TamberonPaths::getScratchFolder();

        for (auto& f : scratch.findChildFiles (juce::File::findFiles, false, "*"))
            EXPECT_FALSE (TamberonScratchFolder::isScratchFileName (f.getFileName())) << f.getFullPathName();

        for (auto& name : recordNames())
            if (! earlier.contains (name))
                ADD_FAILURE() << "a record is left: " << LeftoverRecords::getRecordsFolder (scratch).getChildFile (name).loadFileAsString();
    }

    /** Runs write (which replaces target) as the comment at the top says; prepare puts target's
        earlier state in place before each run (it may remove target, for a write that makes it).
        Returns the number of kill points that were run. */
    inline int expectOldOrNewWhereverKilled (const juce::File& target, const std::function<void()>& prepare,
                                             const std::function<void()>& write)
    {
        const auto folder = target.getParentDirectory();

        prepare();
        const auto before = bytesOf (target);
        const auto namesBefore = namesIn (folder);

        const auto trace = KillInjection::run (folder, KillInjection::never, KillInjection::Granularity::byte, write);
        EXPECT_EQ (trace.exitStatus, 0) << "the write failed in its own process\n" << KillInjection::describe (trace.events);
        const auto after = bytesOf (target);
        EXPECT_NE (after, before) << "the write changed nothing to test";
        EXPECT_EQ (trace.count (KillInjection::Event::Kind::rename), 1) << KillInjection::describe (trace.events);

        auto namesAfter = namesBefore;
        namesAfter.addIfNotAlreadyThere (target.getFileName());
        namesAfter.sort (false);
        EXPECT_EQ (namesIn (folder), namesAfter) << "a whole run left something beside the file";

        std::vector<std::pair<std::string, juce::int64>> points;

        for (size_t i = 0; i < trace.events.size(); ++i)
        {
            const auto& e = trace.events[i];

            if (e.kind != KillInjection::Event::Kind::write || e.size <= 0)
                continue;

            const auto what = " of write " + std::to_string (i) + " (" + std::to_string (e.size) + " bytes)";
            points.push_back ({ "first byte" + what, e.bytesBefore + 1 });
            points.push_back ({ "middle" + what, e.bytesBefore + (e.size + 1) / 2 });
            points.push_back ({ "last byte" + what, e.bytesBefore + e.size });
        }

        if (trace.bytesWritten > 1)
            points.push_back ({ "one byte short of the end", trace.bytesWritten - 1 });

        for (auto& [name, afterBytes] : points)
        {
            SCOPED_TRACE (name + ", killed after byte " + std::to_string (afterBytes));
            prepare();

            const auto outcome = KillInjection::run (folder, afterBytes, KillInjection::Granularity::byte, write);
            EXPECT_TRUE (outcome.killed) << KillInjection::describe (outcome.events);

            const auto found = bytesOf (target);
            EXPECT_TRUE (found == before || found == after)
                << "the file holds " << found.size() << " bytes, neither the " << before.size()
                << " from before nor the " << after.size() << " of a whole run";

            // The next start removes the temporary file the kill left, and nothing else.
            LeftoverRecords::removeLeftovers (TamberonPaths::getScratchFolder(), LeftoverRecords::OwnRecords::leave);
            EXPECT_EQ (namesIn (folder), found == before ? namesBefore : namesAfter);
        }

        return (int) points.size();
    }
}
