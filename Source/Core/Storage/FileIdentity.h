#pragma once

#include <juce_core/juce_core.h>

/** Which file a path names: its device and inode. A symbolic link, a hard link or another spelling of
    a name all give the file's own identity; a file put in the place of another (moved there, or made
    anew after the first was deleted) gives a different one. */
struct FileIdentity
{
    juce::uint64 device = 0;
    juce::uint64 inode = 0;
    bool valid = false;

    /** The identity of the file at path (following symbolic links); invalid when there is none. */
    static FileIdentity of (const juce::File& file);
    /** The identity of an open descriptor's file; invalid when it cannot be asked. */
    static FileIdentity ofDescriptor (int fd);

    bool isValid() const noexcept   { return valid; }

    bool operator== (const FileIdentity& other) const noexcept
    {
        return valid && other.valid && device == other.device && inode == other.inode;
    }

    bool operator!= (const FileIdentity& other) const noexcept  { return ! operator== (other); }
};
