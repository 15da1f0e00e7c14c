#pragma once

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

/** The key table of the enciphered analysis data files.

    - keys: name hash (int64) -> key of 40 lower-case hexadecimal digits;
    - names: name hash -> plain name, one entry per analysis data file; only the presence of a hash
      here is ever consulted (it tells a file stored under its hashed name from any other file).

    The keys are not part of the program: they are read from the key file at keyFilePath in the
    resources tree, one entry a line, "<name hash in hexadecimal> <40-digit key>"; blank lines and
    lines starting with "#" are skipped, as is any line that does not have that form. A missing or
    empty key file gives an empty key map, which is all that plain data files need. */
class Tamberon_TamberonEncryptionKeys
{
public:
    /** Reads the key file of the resources tree (GetResourceFile (keyFilePath)). */
    Tamberon_TamberonEncryptionKeys();
    /** Reads the given key file. */
    explicit Tamberon_TamberonEncryptionKeys (const juce::File& keyFile);

    juce::HashMap<juce::int64, juce::String> keys { 101 };
    juce::HashMap<juce::int64, juce::String> names { 101 };

    /** Where the key file lives, relative to the bundle. */
    static const char* const keyFilePath;

    /** The plain names of the 28 analysis data files. */
    static const juce::StringArray& getResourceNames();

    /** The framework's 64-bit hash of a file name (h = 101 h + c per code point). */
    static juce::int64 hashOfName (const juce::String& name);

    /** True for 40 lower-case hexadecimal digits. */
    static bool isValidKey (const juce::String& key);

    /** Writes a key file holding every entry of keys (sorted by hash, so the same keys give the same bytes). */
    static bool writeKeyFile (const juce::File& keyFile, const juce::HashMap<juce::int64, juce::String>& keys);

private:
    void fillNames();
    void loadKeyFile (const juce::File& keyFile);

    JUCE_DECLARE_NON_COPYABLE (Tamberon_TamberonEncryptionKeys)
};

//==============================================================================
/** The cipher container of the analysis data files (Blowfish from the framework).

    Container layout, all integers little-endian:
      0  int64  name hash of the plain file's name (getFilenameHash)
      8  int64  checksum of the plain file's bytes (getHash)
     16  int64  padding = (8 - size mod 8) mod 8
     24  the plain bytes and padding zero bytes, in 8-byte blocks, each enciphered as two
         little-endian 32-bit words (the first word the left half).

    In decrypt mode every file that is a container is deciphered, into the target memory block when one
    is set (the block then holds the plain bytes followed by the padding) or else in place. Either way
    the deciphered bytes must match the stored checksum and the key must be in the key map; otherwise
    the file's failure flag is set (and in place, the container is left as it was). In encrypt mode
    every plain file is replaced by its container. */
class TamberonCrypticFish
{
public:
    TamberonCrypticFish (juce::OwnedArray<juce::File>& files,
                         juce::HashMap<juce::int64, juce::String>& keys,
                         juce::HashMap<juce::int64, juce::String>& names);

    /** decrypt false selects encrypt mode. target: where decrypt mode deciphers to (nullptr: in place). */
    void setDecrypt (bool decrypt, juce::MemoryBlock* target);

    /** decrypt (false) in decrypt mode, encrypt () in encrypt mode. */
    void run();

    /** Deciphers every file that is a container (force: every existing file, container or not). */
    void decrypt (bool force);
    /** Replaces every existing plain file by its container. */
    void encrypt();

    /** True when the last run failed for file index (not deciphered, key unknown, checksum wrong,
        missing, or already enciphered when enciphering). */
    bool hasFailed (int index) const;

    /** The first 8 bytes, as an int64, equal the file's name hash or its name read as a hexadecimal number. */
    bool isFileEncrypted (const juce::File& file) const;

    /** The name read as a hexadecimal number when that is a known name hash (a file stored under its
        hashed name); otherwise the framework's 64-bit hash of the name. */
    juce::int64 getFilenameHash (const juce::File& file) const;

    /** The content checksum: over 8-byte groups (the last completed with zeros), w has the low word
        a | b and the high word all ones when bit 31 of a or b is set; h = (h << 8) ^ w. */
    static juce::int64 getHash (const juce::File& file);
    static juce::int64 getHash (const void* data, size_t size);

    /** The key filed under the name hash, else under the file's first 8 bytes; else a new random key
        (which is then filed under the name hash). Prints which of the three it was. */
    juce::String getKeyFor (const juce::File& file);

    /** Four bytes as a little-endian word, bytes past the end reading as 0. Returns the bytes read. */
    static int readPaddedInt (juce::InputStream* stream, juce::uint32& value);

    static constexpr int headerSize = 24;
    /** Files larger than this are not taken for analysis data (the largest is well under 1 MB). */
    static constexpr juce::int64 maxFileSize = 64 * 1024 * 1024;

private:
    bool decryptFile (const juce::File& file, bool force);
    bool encryptFile (const juce::File& file);
    bool hasKnownKey (const juce::File& file) const;
    static juce::int64 readFirstInt64 (const juce::File& file, bool& ok);

    juce::OwnedArray<juce::File> files;
    juce::Array<bool> failed;
    juce::HashMap<juce::int64, juce::String>& keys;
    juce::HashMap<juce::int64, juce::String>& names;
    bool encryptMode = true;
    juce::MemoryBlock* target = nullptr;

    JUCE_DECLARE_NON_COPYABLE (TamberonCrypticFish)
};
