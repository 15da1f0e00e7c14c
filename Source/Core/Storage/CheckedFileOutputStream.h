#pragma once

#include "Storage/FileIdentity.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** A buffered output stream on a file that never takes a failed or short write for success.

    The framework's FileOutputStream drops the result of the write that empties its buffer (in flush()
    and in its destructor), and a write(2) that stores only part of its bytes (a full disk, a file-size
    limit) does not count as a failure there. This stream writes every byte it was given or fails, and
    stays failed: finish() empties the buffer, syncs the file to the disk and tells whether every byte
    written so far reached the file, the file's size included.

    The file is opened for writing without being truncated, positioned at its end, as the framework's
    stream does. An existing file is reached through its symbolic links; a missing one is created
    exclusively (O_EXCL), never through a link, and no descriptor the stream holds survives an exec.
    A stream on an Existing file never creates one. */
class CheckedFileOutputStream : public juce::OutputStream
{
public:
    explicit CheckedFileOutputStream (const juce::File& file, size_t bufferSize = 32768);
    /** Writes through an open descriptor (of a file created by whoever holds it): the stream keeps a
        duplicate of it, closed with the stream, and is positioned at the file's end. file only names
        the file in messages. */
    CheckedFileOutputStream (int descriptor, const juce::File& file, size_t bufferSize = 32768);

    /** A file that must be there already: a missing one is never created in its place. With a valid
        identity the file opened must be that one (not another put at its path since). */
    struct Existing
    {
        FileIdentity identity;
    };

    /** Opens an existing file (see Existing); when it is missing or another file, the stream fails and
        wasMovedOrDeleted() says so. */
    CheckedFileOutputStream (const juce::File& file, const Existing& existing, size_t bufferSize = 32768);

    /** Empties the buffer and syncs what was not synced yet (unless finish (false) handed the sync to a
        later write), then closes; a failure then still reaches getFailureRecord(). */
    ~CheckedFileOutputStream() override;

    bool openedOk() const noexcept                  { return fd >= 0; }
    /** True when an Existing file was not found, or another file was found at its path. */
    bool wasMovedOrDeleted() const noexcept         { return movedOrDeleted; }
    /** False once any open, write, positioning, truncation or sync has failed. */
    bool isOk() const noexcept                      { return fd >= 0 && ! failed; }
    /** What failed first (ok while nothing has). */
    const juce::Result& getStatus() const noexcept  { return status; }
    /** The system's own reason for the first failure ("No space left on device", "File too large",
        "Permission denied"); empty while nothing has failed, or when the failure was no system error
        (a file found shorter than what was written to it). */
    const juce::String& getSystemError() const noexcept { return systemError; }

    /** Empties the buffer, syncs the file to the disk (unless sync is false, for a write that a later
        synced one completes: the destructor then leaves the sync to it too) and checks that the file is
        at least as long as everything written to it; true when every byte written since the stream was
        opened is in the file. */
    bool finish (bool sync = true);

    /** Syncs the file to the disk now (a barrier between writes whose order must survive a crash). */
    bool sync();

    /** Cuts the file at the current position (the buffer is written first). */
    bool truncate();

    /** A flag that the stream sets when anything fails, shared with whoever asks: it outlives the
        stream, for a stream handed to an owner that destroys it (an audio format writer). */
    std::shared_ptr<std::atomic<bool>> getFailureRecord() const   { return failureRecord; }

    /** The system's reason for the first failure (as getSystemError()), shared the same way: a sync
        that fails as the owner destroys the stream is known only here. Read it on the thread that
        used the stream. */
    std::shared_ptr<const juce::String> getSystemErrorRecord() const   { return systemErrorRecord; }

    // OutputStream
    void flush() override;
    juce::int64 getPosition() override              { return position; }
    bool setPosition (juce::int64 newPosition) override;
    bool write (const void* data, size_t numBytes) override;

private:
    void open (int flags, const FileIdentity& expected);
    /** After the open: fails when it did not open, otherwise positions the stream at the file's end. */
    void positionAtEnd();
    bool writeBuffer();
    bool writeFully (const char* data, size_t numBytes);
    bool fail (const juce::String& what);
    /** Fails with what, the file's path and the system's reason for errno. */
    bool failWithSystemError (const juce::String& what);

    juce::File file;
    int fd = -1;
    juce::HeapBlock<char> buffer;
    size_t bufferSize = 0, bytesInBuffer = 0;
    /** The position of the next byte written (buffered bytes included). */
    juce::int64 position = 0;
    /** The position where the buffered bytes go. */
    juce::int64 bufferStart = 0;
    /** The end of the furthest byte written: the file must be at least this long. */
    juce::int64 furthestEnd = 0;
    bool failed = false;
    /** Something was written or cut since the last sync. */
    bool unsynced = false;
    /** finish (false) left the sync to a later write, and nothing was written since. */
    bool syncLeftToLaterWrite = false;
    bool movedOrDeleted = false;
    juce::Result status = juce::Result::ok();
    juce::String systemError;
    std::shared_ptr<std::atomic<bool>> failureRecord = std::make_shared<std::atomic<bool>> (false);
    std::shared_ptr<juce::String> systemErrorRecord = std::make_shared<juce::String>();

    JUCE_DECLARE_NON_COPYABLE (CheckedFileOutputStream)
};
