// The cipher container of the analysis data files, its checksum, name hash and key table.
#include <gtest/gtest.h>

#include "TempFolder.h"

#include "Analysis/TamberonCrypticFish.h"

#include <cstdint>
#include <vector>

namespace
{
    using TestSupport::TempFolder;

    /** h = 101 h + c over the name's characters, with 64-bit wrap-around. */
    std::uint64_t nameHash (const char* name)
    {
        std::uint64_t h = 0;
        for (const char* c = name; *c != 0; ++c)
            h = 101u * h + (std::uint64_t) (unsigned char) *c;
        return h;
    }

    // The int64 cast hands the full 64-bit hash to JUCE's hex formatter. A later test uses this
    // text as a file name, so the container must map that name back to the same hash.
    juce::String hexOf (std::uint64_t value)
    {
        return juce::String::toHexString ((juce::int64) value);
    }

    // Each value is truncated to its low 8 bits and appended in order, so the checksum cases can
    // spell out exact byte patterns such as 0x80.
    juce::MemoryBlock bytesOf (std::initializer_list<int> values)
    {
        juce::MemoryBlock block;
        for (int v : values)
        {
            const auto byte = (juce::uint8) v;
            block.append (&byte, 1);
        }
        return block;
    }

    // A seeded juce::Random gives the same bytes for the same seed, so every test's plain data
    // repeats from run to run.
    juce::MemoryBlock someData (size_t size, int seed)
    {
        juce::MemoryBlock block (size);
        juce::Random random (seed);
        random.fillBitsRandomly (block.getData(), size);
        return block;
    }

    // The parent folder is created first because some tests write into "a" and "b" subfolders. Any
    // existing file is replaced, and the damaged-container test relies on that to overwrite the
    // container.
    juce::File write (const juce::File& file, const juce::MemoryBlock& data)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithData (data.getData(), data.getSize());
        return file;
    }

    juce::MemoryBlock read (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    // Reads one little-endian 64-bit header field. The caller must keep offset + 8 within the
    // block.
    juce::int64 int64At (const juce::MemoryBlock& block, size_t offset)
    {
        return (juce::int64) juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (block.getData()) + offset);
    }

    /** A key table (no key file) holding one key for a name. */
    struct Keys
    {
        // A table built from an empty juce::File holds no keys, as a later test shows. This
        // constructor then adds one key under the name's hash. The Fish borrows the table's keys
        // and names, so a Keys object must outlive any Fish that uses it.
        Keys (const char* name, const juce::String& key) : table (juce::File())
        {
            table.keys.set ((juce::int64) nameHash (name), key);
        }

        Tamberon_TamberonEncryptionKeys table;
    };

    const juce::String keyA = "0123456789abcdef0123456789abcdef01234567";
    const juce::String keyB = "fedcba9876543210fedcba9876543210fedcba98";

    /** Runs the container over one file. */
    struct Fish
    {
        // The comma expression appends the file before the array is passed to the container. This
        // works only because files is declared before fish and so is constructed first; reordering
        // the two members would hand over an unconstructed array.
        Fish (const juce::File& file, Tamberon_TamberonEncryptionKeys& keys)
            : fish ((files.add (new juce::File (file)), files), keys.keys, keys.names) {}

        // Each helper sets the direction, runs, and reports success by checking file 0, the only
        // file this Fish holds. encrypt and decryptInPlace pass no block, and the tests then read
        // the result back from the file itself.
        bool encrypt()                          { fish.setDecrypt (false, nullptr); fish.run(); return ! fish.hasFailed (0); }
        bool decryptInPlace()                   { fish.setDecrypt (true, nullptr); fish.run(); return ! fish.hasFailed (0); }
        bool decryptTo (juce::MemoryBlock& m)   { fish.setDecrypt (true, &m); fish.run(); return ! fish.hasFailed (0); }

        juce::OwnedArray<juce::File> files;
        TamberonCrypticFish fish;
    };
}

//==============================================================================
struct ChecksumCase
{
    // Becomes the suffix of the generated test name.
    const char* name;
    juce::MemoryBlock bytes;
    std::uint64_t expected;
};

class Checksum : public ::testing::TestWithParam<ChecksumCase> {};

TEST_P (Checksum, OfBytesAndOfTheSameBytesInAFile)
{
    const auto& c = GetParam();
    // The checksum over a memory block and the checksum read from a file holding the same bytes
    // must agree, including for the empty input.
    EXPECT_EQ ((std::uint64_t) TamberonCrypticFish::getHash (c.bytes.getData(), c.bytes.getSize()), c.expected);

    TempFolder temp;
    const auto file = write (temp.folder.getChildFile ("data.dat"), c.bytes);
    EXPECT_EQ ((std::uint64_t) TamberonCrypticFish::getHash (file), c.expected);
}

// As the case names state, 1 and 2 in the low words combine to 3. A word with bit 31 set appears
// sign-extended as 0xffffffff80000000. A second 8-byte group moves the earlier result up one byte,
// so 1 then 2 gives 0x102. The 11-byte case is completed with zeros to a whole group, and empty
// input gives 0.
INSTANTIATE_TEST_SUITE_P (
    Cases, Checksum,
    ::testing::Values (
        ChecksumCase { "lowWordsOred", bytesOf ({ 1, 0, 0, 0, 2, 0, 0, 0 }), 3 },
        ChecksumCase { "bit31SetsTheHighWord", bytesOf ({ 0, 0, 0, 0x80, 0, 0, 0, 0 }), 0xffffffff80000000ull },
        ChecksumCase { "bit31OfTheSecondWord", bytesOf ({ 0, 0, 0, 0, 1, 0, 0, 0x80 }), 0xffffffff80000001ull },
        ChecksumCase { "groupsShiftByOneByte", bytesOf ({ 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0 }), 0x102 },
        ChecksumCase { "lastGroupCompletedWithZeros", bytesOf ({ 1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0 }), 0x105 },
        ChecksumCase { "empty", juce::MemoryBlock(), 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (CrypticFish, TwelveBytesBecomeAFortyByteContainerAndComeBack)
{
    TempFolder temp;
    const auto plain = someData (12, 1);
    const auto file = write (temp.folder.getChildFile ("Htom_44100.dat"), plain);
    Keys keys ("Htom_44100.dat", keyA);

    Fish fish (file, keys.table);
    // Random plain bytes under the key's own name are not yet taken for a container.
    EXPECT_FALSE (fish.fish.isFileEncrypted (file));
    ASSERT_TRUE (fish.encrypt());

    const auto container = read (file);
    // The header holds three little-endian int64 fields: the name hash, the checksum of the plain
    // bytes and the padding count, 24 bytes in all. The 12 plain bytes get 4 bytes of padding to
    // reach 16, a multiple of 8, so the file is 24 + 16 = 40 bytes.
    ASSERT_EQ (container.getSize(), 24u + 16u);
    EXPECT_EQ ((std::uint64_t) int64At (container, 0), nameHash ("Htom_44100.dat"));
    EXPECT_EQ (int64At (container, 8), TamberonCrypticFish::getHash (plain.getData(), plain.getSize()));
    EXPECT_EQ (int64At (container, 16), 4);
    EXPECT_TRUE (fish.fish.isFileEncrypted (file));
    EXPECT_NE (juce::MemoryBlock (container.begin() + 24, 12), plain) << "the bytes are enciphered";

    // Into memory: the plain bytes followed by the padding.
    juce::MemoryBlock block;
    // A fresh Fish is used for each run because each holds its own one-file list.
    Fish memory (file, keys.table);
    ASSERT_TRUE (memory.decryptTo (block));
    // Decrypting into memory keeps the padding: 16 bytes, of which the last 4 are zero.
    ASSERT_EQ (block.getSize(), 16u);
    EXPECT_EQ (juce::MemoryBlock (block.getData(), 12), plain);
    EXPECT_EQ (block[12] | block[13] | block[14] | block[15], 0);

    // In place: the plain file again.
    Fish inPlace (file, keys.table);
    ASSERT_TRUE (inPlace.decryptInPlace());
    EXPECT_EQ (read (file), plain);
}

TEST (CrypticFish, EncipheringAContainerAgainFails)
{
    TempFolder temp;
    const auto file = write (temp.folder.getChildFile ("Ltom_48000.dat"), someData (64, 2));
    Keys keys ("Ltom_48000.dat", keyA);

    ASSERT_TRUE (Fish (file, keys.table).encrypt());
    const auto container = read (file);
    // The second encrypt detects the existing container and refuses, and the file stays byte for
    // byte the same.
    EXPECT_FALSE (Fish (file, keys.table).encrypt());
    EXPECT_EQ (read (file), container);
}

TEST (CrypticFish, PlainAndHashedNamesDecipherToTheSameData)
{
    TempFolder temp;
    const char* name = "melFilterBank_44100_1024.dat";
    const auto plain = someData (1000, 3);
    const auto plainNamed = write (temp.folder.getChildFile ("a").getChildFile (name), plain);
    // The same plain data is stored under the plain name and under the hex text of its hash.
    const auto hashNamed = write (temp.folder.getChildFile ("b").getChildFile (hexOf (nameHash (name))), plain);
    Keys keys (name, keyA);

    Fish forHashed (hashNamed, keys.table);
    // getFilenameHash turns the hex file name back into the hash, so both files find keyA.
    EXPECT_EQ ((std::uint64_t) forHashed.fish.getFilenameHash (hashNamed), nameHash (name));

    ASSERT_TRUE (Fish (plainNamed, keys.table).encrypt());
    ASSERT_TRUE (Fish (hashNamed, keys.table).encrypt());
    // Equal containers show that encryption depends only on the key and the data, not on which
    // form the name takes.
    EXPECT_EQ (read (plainNamed), read (hashNamed));

    juce::MemoryBlock fromPlainName, fromHashedName;
    ASSERT_TRUE (Fish (plainNamed, keys.table).decryptTo (fromPlainName));
    ASSERT_TRUE (Fish (hashNamed, keys.table).decryptTo (fromHashedName));
    // Only the first 1000 bytes are compared because the decrypted block may carry padding. At
    // 1000 bytes, a multiple of 8, it carries none.
    EXPECT_EQ (juce::MemoryBlock (fromPlainName.getData(), plain.getSize()), plain);
    EXPECT_EQ (fromHashedName, fromPlainName);
}

TEST (CrypticFish, ARenamedContainerIsFoundByItsStoredHashWhenForced)
{
    TempFolder temp;
    const auto plain = someData (40, 4);
    const auto file = write (temp.folder.getChildFile ("Floor_96000.dat"), plain);
    Keys keys ("Floor_96000.dat", keyA);
    ASSERT_TRUE (Fish (file, keys.table).encrypt());

    // Under another name the file no longer counts as a container, but the name hash stored in it
    // still leads to its key.
    const auto renamed = temp.folder.getChildFile ("renamed.dat");
    ASSERT_TRUE (file.moveFileTo (renamed));
    Fish fish (renamed, keys.table);
    // Under the new name the file is not recognised as a container. The key is still found through
    // the name hash stored at offset 0.
    EXPECT_FALSE (fish.fish.isFileEncrypted (renamed));
    EXPECT_EQ (fish.fish.getKeyFor (renamed), keyA);

    juce::MemoryBlock block;
    fish.fish.setDecrypt (true, &block);
    // Without forcing, decryption fails because the file is not taken for a container.
    fish.fish.decrypt (false);
    EXPECT_TRUE (fish.fish.hasFailed (0));

    // Forcing decrypts anyway. The 40 plain bytes are already a multiple of 8, so the block equals
    // the plain data exactly.
    fish.fish.decrypt (true);
    ASSERT_FALSE (fish.fish.hasFailed (0));
    EXPECT_EQ (block, plain);
}

TEST (CrypticFish, AWrongOrUnknownKeyFailsAndLeavesTheContainer)
{
    TempFolder temp;
    const char* name = "interpVector_88200_2048.dat";
    const auto file = write (temp.folder.getChildFile (name), someData (100, 5));
    Keys rightKeys (name, keyA);
    ASSERT_TRUE (Fish (file, rightKeys.table).encrypt());
    const auto container = read (file);

    Keys wrongKeys (name, keyB);
    juce::MemoryBlock block;
    // A wrong key fails and leaves the output block empty. The in-place attempt and the empty key
    // table that follow also leave the container untouched.
    EXPECT_FALSE (Fish (file, wrongKeys.table).decryptTo (block));
    EXPECT_EQ (block.getSize(), 0u);
    EXPECT_FALSE (Fish (file, wrongKeys.table).decryptInPlace());
    EXPECT_EQ (read (file), container);

    Tamberon_TamberonEncryptionKeys noKeys { juce::File() };
    EXPECT_FALSE (Fish (file, noKeys).decryptTo (block));
    EXPECT_EQ (block.getSize(), 0u);
    EXPECT_EQ (read (file), container);
}

TEST (CrypticFish, DamagedContainersFailWithoutHarm)
{
    TempFolder temp;
    const char* name = "Htom_192000.dat";
    Keys keys (name, keyA);
    const auto file = write (temp.folder.getChildFile (name), someData (64, 6));
    ASSERT_TRUE (Fish (file, keys.table).encrypt());
    const auto container = read (file);

    // Overwrites the file with the given bytes. It counts as handled only when decryption fails
    // and produces no output.
    auto damaged = [&] (juce::MemoryBlock bytes)
    {
        write (file, bytes);
        juce::MemoryBlock block;
        return ! Fish (file, keys.table).decryptTo (block) && block.getSize() == 0;
    };

    EXPECT_TRUE (damaged (juce::MemoryBlock (container.getData(), container.getSize() - 3))) << "cut short";

    // Offset 40 lies inside the enciphered data, which starts after the 24-byte header.
    auto flipped = container;
    flipped[40] = (char) (flipped[40] ^ 1);
    EXPECT_TRUE (damaged (flipped)) << "a changed byte";

    auto badPadding = container;
    // Offset 16 is the padding count, and 99 is above the largest allowed value of 7.
    badPadding[16] = 99;
    EXPECT_TRUE (damaged (badPadding)) << "padding beyond 7";

    // Only 8 bytes remain, so the checksum and padding fields are missing.
    EXPECT_TRUE (damaged (juce::MemoryBlock (container.getData(), 8))) << "only the name hash";
}

TEST (CrypticFish, PlainFilesAreNotContainers)
{
    TempFolder temp;
    Tamberon_TamberonEncryptionKeys keys { juce::File() };
    const auto floats = write (temp.folder.getChildFile ("sinebell_1024_256.dat"), someData (4096, 7));
    const auto tiny = write (temp.folder.getChildFile ("tiny.dat"), someData (5, 8));
    juce::OwnedArray<juce::File> none;
    // The container is built with no files, because isFileEncrypted takes the file as an argument.
    TamberonCrypticFish fish (none, keys.keys, keys.names);

    EXPECT_FALSE (fish.isFileEncrypted (floats));
    // Five bytes cannot hold the 24-byte header. A missing file is not a container either.
    EXPECT_FALSE (fish.isFileEncrypted (tiny));
    EXPECT_FALSE (fish.isFileEncrypted (temp.folder.getChildFile ("missing.dat")));
}

TEST (CrypticFish, ReadPaddedIntReadsMissingBytesAsZero)
{
    const auto bytes = bytesOf ({ 0x78, 0x56, 0x34, 0x12, 0xaa, 0xbb });
    juce::MemoryInputStream in (bytes, false);
    juce::uint32 value = 0;

    // The return value is the number of bytes actually read. A short read fills the missing high
    // bytes with zero, so 0xaa 0xbb gives 0xbbaa, and at the end of the stream it returns 0 with
    // value 0.
    EXPECT_EQ (TamberonCrypticFish::readPaddedInt (&in, value), 4);
    EXPECT_EQ (value, 0x12345678u);
    EXPECT_EQ (TamberonCrypticFish::readPaddedInt (&in, value), 2);
    EXPECT_EQ (value, 0xbbaau);
    EXPECT_EQ (TamberonCrypticFish::readPaddedInt (&in, value), 0);
    EXPECT_EQ (value, 0u);
}

//==============================================================================
TEST (EncryptionKeys, NamesTableHoldsTheHashesOfTheTwentyEightDataFiles)
{
    // Without a key file the built-in name table still holds 28 hashes, while the key map stays
    // empty.
    Tamberon_TamberonEncryptionKeys keys { juce::File() };
    EXPECT_EQ (keys.names.size(), 28);
    EXPECT_TRUE (keys.names.contains ((juce::int64) nameHash ("melFilterBank_192000_4096.dat")));
    EXPECT_TRUE (keys.names.contains ((juce::int64) nameHash ("sinebell_2048_512.dat")));
    EXPECT_TRUE (keys.names.contains ((juce::int64) nameHash ("Floor_88200.dat")));
    EXPECT_EQ (keys.keys.size(), 0);
}

TEST (EncryptionKeys, KeyFileEntriesAreReadAndBadLinesSkipped)
{
    TempFolder temp;
    const auto keyFile = temp.folder.getChildFile ("keys.txt");
    // Only two lines survive: a hex hash of up to 16 digits, one space, then a 40-character
    // lower-case hex key. Leading spaces are allowed. "ffffffffffffffff" fills all 64 bits and so
    // reads as -1 in int64.
    keyFile.replaceWithText ("# comment\n"
                             "\n"
                             "  1a2b " + keyA + "\n"
                             "ffffffffffffffff " + keyB + "\n"
                             "3c " + keyA.substring (1) + "\n"                // too short
                             "4d " + keyA.toUpperCase() + "\n"               // not lower case
                             "zz " + keyA + "\n"                             // hash not hexadecimal
                             "5e " + keyA + " extra\n"                       // too many fields
                             "11112222333344445 " + keyA + "\n");            // hash of 17 digits

    Tamberon_TamberonEncryptionKeys keys (keyFile);
    EXPECT_EQ (keys.keys.size(), 2);
    EXPECT_EQ (keys.keys[0x1a2b], keyA);
    EXPECT_EQ (keys.keys[-1], keyB);

    // Written back and read again: the same entries.
    const auto copy = temp.folder.getChildFile ("copy.txt");
    // Writing the table back out and reading it again must give the same two entries.
    ASSERT_TRUE (Tamberon_TamberonEncryptionKeys::writeKeyFile (copy, keys.keys));
    Tamberon_TamberonEncryptionKeys again (copy);
    EXPECT_EQ (again.keys.size(), 2);
    EXPECT_EQ (again.keys[0x1a2b], keyA);
    EXPECT_EQ (again.keys[-1], keyB);

    // A key file that does not exist gives an empty table rather than an error.
    Tamberon_TamberonEncryptionKeys missing (temp.folder.getChildFile ("none.txt"));
    EXPECT_EQ (missing.keys.size(), 0);
}
