#pragma once

// Kills a child process with SIGKILL after a chosen number of bytes have reached a file (or any file in
// a folder), to test what a crash, an out-of-memory kill or a logout in the middle of a write leaves
// on disk. The parent then opens the files and checks them.
//
//     const auto trace = KillInjection::run (groupFile, KillInjection::never, granularity, body);
//     // pick points in trace.events (where the block, the tail, ... were written), then for each:
//     const auto outcome = KillInjection::run (groupFile, point, KillInjection::Granularity::byte, body);
//     EXPECT_TRUE (outcome.killed);
//     // ... reopen groupFile and check it holds the old or the new state
//
// body runs in a child made by fork() (only the calling thread goes along; make everything the body
// needs inside it, or before the fork in the parent). Inside body the usual EXPECT_ and ASSERT_
// macros work: any failure makes the child end with status 1.
//
// How: this library defines write, pwrite, pwrite64, writev, ftruncate, fsync, fdatasync, rename,
// renameat, renameat2, link, linkat, unlink and unlinkat for the program it is linked into. Those
// forward to the C library's and, while a child of run() is watching, note every one that touches a
// watched file (found through /proc/self/fd) in a log shared with the parent, and count the bytes
// written. Every call the program's own code makes (its streams, the framework's streams) goes through
// them; calls made inside other shared libraries do not (the C library's remove(), which the
// framework's deleteFile uses, removes a file unseen).
//
// A child that does not end within childLimitMs is killed, and the run fails its test at once.
//
// A power loss keeps less than a kill: runToPowerLoss leaves what only synced data would leave.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace KillInjection
{
    /** A kill point that is never reached: the body runs to its end (to trace it). */
    constexpr juce::int64 never = -1;

    /** Where inside a write(2) the kill lands.
        byte: exactly after the chosen byte; the rest of that write never reaches the file.
        page: as a real SIGKILL does: the kernel looks for a fatal signal before it copies each page
              of a write, so the write goes on to the end of the page of the file that holds the
              chosen byte, and stops there. A write that lies within one page is never cut. */
    enum class Granularity { byte, page };

    struct Event
    {
        enum class Kind { write, sync, truncate, rename, link, remove };

        Kind kind = Kind::write;
        /** The watched file (or folder) written, synced, cut or removed; for a rename or a link, the new
            name. */
        std::string path;
        /** rename, link: the old name. */
        std::string from;
        /** write: the file offset of the first byte; truncate: the new length. */
        juce::int64 offset = 0;
        /** write: the bytes asked to write; 0 otherwise. */
        juce::int64 size = 0;
        /** write: the bytes of watched files written before this one. */
        juce::int64 bytesBefore = 0;
        /** The error the call was made to fail with (runWithRefusal), else 0. */
        int error = 0;

        /** True for a write that holds the byte at the given file offset. */
        bool writes (juce::int64 fileOffset) const   { return kind == Kind::write && fileOffset >= offset && fileOffset < offset + size; }
    };

    struct Outcome
    {
        /** The child was killed by the injected SIGKILL. */
        bool killed = false;
        /** The child ended by itself: exit status (0 when body passed every check), else -1. */
        int exitStatus = -1;
        /** The child did not end within the limit of a run and was killed (a failure of the test). */
        bool timedOut = false;
        /** Bytes that reached watched files. */
        juce::int64 bytesWritten = 0;
        /** What touched watched files, in order (the first few thousand). */
        std::vector<Event> events;

        /** The count of events of a kind. */
        int count (Event::Kind kind) const;
        /** The index of the first event at or after from that matches, or -1. */
        int find (const std::function<bool (const Event&)>& match, int from = 0) const;
        /** The steps worth a kill: every sync, cut, rename, link and removal, and the first and last
            write into each file (indices into events, for runKilledAfterEvent). */
        std::vector<int> stepPoints() const;
    };

    /** Runs body in a forked child and waits for it. Writes into watched (a file, or every file inside
        it when it is a folder) are counted, and the child is killed with SIGKILL once killAfter bytes
        (counted from 1, across all watched files) have reached them (never: not at all). */
    Outcome run (const juce::File& watched, juce::int64 killAfter, Granularity granularity,
                 const std::function<void()>& body);

    /** Runs body in a forked child (as run() does) and kills it with SIGKILL right after the watched
        event of that index (counted from 0, as in a trace's events) was carried out: after a whole
        write, a sync, a cut, a rename, a link or a removal. Same body, same events: trace first, then
        kill at each. */
    Outcome runKilledAfterEvent (const juce::File& watched, int eventIndex, const std::function<void()>& body);

    /** A disk that stores something other than it was given, for the checks that read back what was
        written. */
    struct Fault
    {
        /** The byte of that number (counted from 1 as a kill point is) reaches the file inverted. */
        juce::int64 invertedByte = never;
        /** After the first rename onto a watched name: the byte this many bytes before the end of the
            renamed file is inverted (0: none). */
        juce::int64 invertedAfterRenameFromEnd = 0;
    };

    /** Runs body in a forked child (as run() does, never killed) with the fault in place. */
    Outcome runWithFault (const juce::File& watched, const Fault& fault, const std::function<void()>& body);

    /** A disk that refuses a call: the chosen write, sync (fsync or fdatasync), cut (ftruncate) or
        rename of a watched file fails with the chosen error (EIO, ENOSPC, EDQUOT, as network and USB
        storage report them), and does nothing. */
    struct Refusal
    {
        /** write, sync, truncate or rename. */
        Event::Kind kind = Event::Kind::sync;
        /** Which call of that kind on a watched file, counted from 1 in the order of the trace. */
        int occurrence = 1;
        /** The errno the call fails with. */
        int error = EIO;
    };

    /** Runs body in a forked child (as run() does, never killed) with the refusal in place; the
        refused call's event holds the error. */
    Outcome runWithRefusal (const juce::File& watched, const Refusal& refusal, const std::function<void()>& body);

    /** Runs body in a forked child (as runKilledAfterEvent does) killed right after the watched event
        of that index, then puts in watched (a folder, which only this run may change meanwhile) what
        its disk would hold had the power failed at that moment instead: only what was synced. Each
        folder holds the entries it held when it was last synced in the run (those from before the
        run when it was not), each file the bytes it held when it was last synced (those from before
        the run when it was not, or nothing when it is new). The next start then runs on that. */
    Outcome runToPowerLoss (const juce::File& watched, int eventIndex, const std::function<void()>& body);

    /** How long run() waits for its child before it kills it and fails the test: far above what any
        write of the tests needs on a loaded machine. */
    constexpr int childLimitMs = 600000;

    /** Text of the events, one line each, for failure messages. */
    std::string describe (const std::vector<Event>& events);
}
