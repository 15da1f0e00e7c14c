#pragma once

// The order that makes the records of files in flight (LeftoverRecords) hold across a power loss, as
// the trace of a run shows it (KillInjection, watching a folder that holds both the scratch folder's
// records and the files they name, such as the test's home). A kill alone keeps the system's cache,
// which a power loss does not: these orders are what the kill tests cannot see.
#include "KillInjection.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <map>
#include <set>
#include <string>

namespace RecordOrder
{
    inline std::string folderOf (const std::string& path)
    {
        return juce::File (path).getParentDirectory().getFullPathName().toStdString();
    }

    /** Checks the trace of a run:
        - a record is on the disk before the step it guards: after a record's last write, the record
          and then the records folder are synced before anything else happens to a watched file;
        - a record goes only once what it guards is on the disk: when a record is removed, every
          rename, link and removal of another watched file before it was followed by a sync of the
          folders it changed.
        Returns the number of records removed, for the caller to see that the run removed some. */
    inline int expectRecordsOnDiskInOrder (const KillInjection::Outcome& trace, const juce::File& recordsFolder)
    {
        using Kind = KillInjection::Event::Kind;
        const auto records = recordsFolder.getFullPathName().toStdString();
        const auto description = KillInjection::describe (trace.events);

        auto isRecord = [&records] (const std::string& path) { return folderOf (path) == records; };

        /** Records written and not yet on the disk: whether the record itself is synced since its last
            write; the records folder's sync comes after that. */
        std::map<std::string, bool> pending;
        /** Folders whose entries changed and were not synced since. */
        std::set<std::string> unsyncedFolders;
        int removed = 0;

        for (size_t i = 0; i < trace.events.size(); ++i)
        {
            const auto& e = trace.events[i];
            const bool aboutRecords = e.path == records || isRecord (e.path);

            if (! aboutRecords)
            {
                for (auto& [record, synced] : pending)
                    ADD_FAILURE() << "event " << i << " comes before " << record << " is on the disk ("
                                  << (synced ? "its folder is not synced" : "it is not synced") << ")\n" << description;

                pending.clear();
            }

            switch (e.kind)
            {
                case Kind::write:
                case Kind::truncate:
                    if (isRecord (e.path))
                        pending[e.path] = false;
                    break;

                case Kind::sync:
                    if (e.path == records)
                    {
                        for (auto it = pending.begin(); it != pending.end();)
                            it = it->second ? pending.erase (it) : std::next (it);
                    }
                    else if (pending.count (e.path) > 0)
                    {
                        pending[e.path] = true;
                    }

                    unsyncedFolders.erase (e.path);
                    break;

                case Kind::rename:
                case Kind::link:
                case Kind::remove:
                    if (isRecord (e.path) && e.kind == Kind::remove)
                    {
                        ++removed;
                        pending.erase (e.path);

                        for (auto& folder : unsyncedFolders)
                            ADD_FAILURE() << "event " << i << " removes a record before the change in " << folder
                                          << " is on the disk\n" << description;

                        unsyncedFolders.clear();
                        break;
                    }

                    unsyncedFolders.insert (folderOf (e.path));

                    if (e.kind == Kind::rename)
                        unsyncedFolders.insert (folderOf (e.from));

                    break;
            }
        }

        return removed;
    }

    /** The index of the last removal of a record in the trace, or -1. */
    inline int lastRecordRemoval (const KillInjection::Outcome& trace, const juce::File& recordsFolder)
    {
        const auto records = recordsFolder.getFullPathName().toStdString();
        int last = -1;

        for (size_t i = 0; i < trace.events.size(); ++i)
            if (trace.events[i].kind == KillInjection::Event::Kind::remove && folderOf (trace.events[i].path) == records)
                last = (int) i;

        return last;
    }

    /** True when the records folder is synced after the event of that index. */
    inline bool recordsFolderSyncedAfter (const KillInjection::Outcome& trace, const juce::File& recordsFolder, int index)
    {
        const auto records = recordsFolder.getFullPathName().toStdString();

        return trace.find ([&records] (const KillInjection::Event& e)
                           { return e.kind == KillInjection::Event::Kind::sync && e.path == records; },
                           index + 1) >= 0;
    }
}
