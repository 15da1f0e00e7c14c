/*
 * Loads the key table for the enciphered analysis data files and converts such files between plain
 * form and a Blowfish container. Tamberon_TamberonEncryptionKeys fills its names map with the
 * hashes of the resource file names and its keys map from a key file. TamberonCrypticFish borrows
 * both maps by reference, copies the file list, and on run() enciphers or deciphers each file in
 * turn, keeping one failure flag per file. A key is looked up by filename hash, then by the
 * container's first 8 bytes, and otherwise a new random key is added to the shared keys map.
 * setDecrypt picks the mode and target before run(); without it, run() enciphers in place.
 */
#include "Analysis/TamberonCrypticFish.h"

#include "Analysis/TamberonAnalysisParameters.h"
#include "Storage/SafeFileTransfer.h"
#include "Storage/TamberonFileInputStream.h"
#include "Util/TamberonPaths.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <vector>

//==============================================================================
const char* const Tamberon_TamberonEncryptionKeys::keyFilePath = "./Resources/resourceKeys.txt";

Tamberon_TamberonEncryptionKeys::Tamberon_TamberonEncryptionKeys()
{
    // The name table depends only on getResourceNames, so both constructors fill it the same way
    // whichever key file they read.
    fillNames();
    loadKeyFile (GetResourceFile (keyFilePath));
}

Tamberon_TamberonEncryptionKeys::Tamberon_TamberonEncryptionKeys (const juce::File& keyFile)
{
    fillNames();
    loadKeyFile (keyFile);
}

const juce::StringArray& Tamberon_TamberonEncryptionKeys::getResourceNames()
{
    // Built once, on the first call, from five sample rates and six paths per rate; only the last
    // path component is kept, and addIfNotAlreadyThere drops names shared between rates.
    static const juce::StringArray resourceNames = []
    {
        juce::StringArray result;

        for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        {
            TamberonAnalysisParameters::ResourcePaths paths;
            TamberonAnalysisParameters::getResourcePaths (rate, paths);

            for (auto* path : { &paths.window, &paths.melFilterBank, &paths.interpolationPositions,
                                &paths.highTomTemplate, &paths.lowTomTemplate, &paths.floorTomTemplate })
                result.addIfNotAlreadyThere (path->fromLastOccurrenceOf ("/", false, false));
        }

        return result;
    }();

    return resourceNames;
}

juce::int64 Tamberon_TamberonEncryptionKeys::hashOfName (const juce::String& name)
{
    return name.hashCode64();
}

bool Tamberon_TamberonEncryptionKeys::isValidKey (const juce::String& key)
{
    // Upper-case digits fail containsOnly, so loadKeyFile drops a line whose key is written in
    // upper case.
    return key.length() == 40 && key.containsOnly ("0123456789abcdef");
}

void Tamberon_TamberonEncryptionKeys::fillNames()
{
    for (auto& name : getResourceNames())
        names.set (hashOfName (name), name);
}

void Tamberon_TamberonEncryptionKeys::loadKeyFile (const juce::File& keyFile)
{
    // A missing or oversized key file returns early and leaves keys empty rather than reporting an
    // error.
    constexpr juce::int64 maxKeyFileSize = 1024 * 1024;

    if (! TamberonPaths::isFile (keyFile) || TamberonPaths::sizeOf (keyFile) > maxKeyFileSize)
        return;

    juce::StringArray lines;
    keyFile.readLines (lines);

    for (auto& rawLine : lines)
    {
        const auto line = rawLine.trim();

        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;

        // The line is non-empty after trim, so there is at least one token; a key with extra text
        // after it gives a third field and the line is skipped.
        const auto fields = juce::StringArray::fromTokens (line, " \t", "");
        const auto hashText = fields[0].toLowerCase();

        // At most 16 hex digits, so the hash fits in 64 bits.
        if (fields.size() != 2 || hashText.isEmpty() || hashText.length() > 16
            || ! hashText.containsOnly ("0123456789abcdef") || ! isValidKey (fields[1]))
            continue;

        // set overwrites, so when a hash appears on several valid lines the last one wins.
        keys.set (hashText.getHexValue64(), fields[1]);
    }
}

bool Tamberon_TamberonEncryptionKeys::writeKeyFile (const juce::File& keyFile,
                                                    const juce::HashMap<juce::int64, juce::String>& keysToWrite)
{
    // HashMap iteration order follows its buckets, so the entries are copied out and sorted.
    // Comparing them as unsigned puts hashes with the top bit set after all the others.
    std::vector<std::pair<juce::uint64, juce::String>> entries;

    for (juce::HashMap<juce::int64, juce::String>::Iterator i (keysToWrite); i.next();)
        entries.emplace_back ((juce::uint64) i.getKey(), i.getValue());

    std::sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    juce::String text ("# Keys of the enciphered analysis data files: <name hash> <key>\n");

    for (auto& [hash, key] : entries)
        text << juce::String::toHexString ((juce::int64) hash) << " " << key << "\n";

    return SafeFileTransfer::replaceFileWithData (keyFile, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

//==============================================================================
TamberonCrypticFish::TamberonCrypticFish (juce::OwnedArray<juce::File>& filesToProcess,
                                          juce::HashMap<juce::int64, juce::String>& keyMap,
                                          juce::HashMap<juce::int64, juce::String>& nameMap)
    : keys (keyMap), names (nameMap)
{
    // Each File is copied, so the caller's array may be freed afterwards; failed gets one flag per
    // file at the same index, all starting false.
    for (auto* f : filesToProcess)
    {
        files.add (new juce::File (*f));
        failed.add (false);
    }
}

void TamberonCrypticFish::setDecrypt (bool decrypt, juce::MemoryBlock* targetBlock)
{
    // encryptMode starts true, so this call is the only way to reach decrypt mode.
    encryptMode = ! decrypt;
    target = targetBlock;
}

void TamberonCrypticFish::run()
{
    if (encryptMode)
        encrypt();
    else
        decrypt (false);
}

bool TamberonCrypticFish::hasFailed (int index) const
{
    // JUCE's Array::operator[] returns a default value out of range, so an index past the file
    // list reads as false.
    return failed[index];
}

//==============================================================================
juce::int64 TamberonCrypticFish::readFirstInt64 (const juce::File& file, bool& ok)
{
    // ok stays false and the result is 0 for a file that won't open or is shorter than 8 bytes, so
    // callers must check ok before using the value.
    ok = false;
    TamberonFileInputStream in (file);

    if (! in.openedOk() || in.getTotalLength() < 8)
        return 0;

    ok = true;
    return in.readInt64();
}

juce::int64 TamberonCrypticFish::getFilenameHash (const juce::File& file) const
{
    const auto name = file.getFileName();
    const auto asHex = name.getHexValue64();

    if (names.contains (asHex))
        return asHex;

    return Tamberon_TamberonEncryptionKeys::hashOfName (name);
}

bool TamberonCrypticFish::isFileEncrypted (const juce::File& file) const
{
    bool ok = false;
    const auto first = readFirstInt64 (file, ok);

    // Because ok must be true, a file shorter than 8 bytes is never taken for a container.
    return ok && (first == getFilenameHash (file) || first == file.getFileName().getHexValue64());
}

namespace
{
    juce::uint64 checksumStep (juce::uint64 h, juce::uint32 a, juce::uint32 b)
    {
        // w is a | b sign-extended from 32 to 64 bits: for a = 0x80000001, b = 0 it is
        // 0xffffffff80000001; for a = 1, b = 2 it is 3.
        const juce::uint64 low = a | b;
        const juce::uint64 high = ((a | b) & 0x80000000u) != 0 ? 0xffffffff00000000ull : 0;
        return (h << 8) ^ (high | low);
    }
}

juce::int64 TamberonCrypticFish::getHash (const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    juce::uint64 h = 0;

    for (size_t i = 0; i < size; i += 8)
    {
        // The last group is completed with zeros: for size 13, the group at 8 copies 5 bytes and
        // the other 3 stay 0.
        juce::uint8 group[8] = {};
        std::memcpy (group, bytes + i, juce::jmin ((size_t) 8, size - i));
        h = checksumStep (h, juce::ByteOrder::littleEndianInt (group), juce::ByteOrder::littleEndianInt (group + 4));
    }

    return (juce::int64) h;
}

juce::int64 TamberonCrypticFish::getHash (const juce::File& file)
{
    TamberonFileInputStream in (file);

    if (! in.openedOk())
        return 0;

    juce::uint64 h = 0;

    // Reads the file in 8-byte steps with the same zero padding, so it gives the same value as
    // getHash (data, size) over the file's bytes; an empty file gives 0, as does one that won't
    // open.
    while (! in.isExhausted())
    {
        juce::uint32 a = 0, b = 0;
        readPaddedInt (&in, a);
        readPaddedInt (&in, b);
        h = checksumStep (h, a, b);
    }

    return (juce::int64) h;
}

int TamberonCrypticFish::readPaddedInt (juce::InputStream* stream, juce::uint32& value)
{
    juce::uint8 bytes[4] = {};
    // A negative result from read is counted as 0; bytes that were not read stay zero, which
    // supplies the padding.
    const int got = juce::jmax (0, stream->read (bytes, 4));
    value = juce::ByteOrder::littleEndianInt (bytes);
    return got;
}

juce::String TamberonCrypticFish::getKeyFor (const juce::File& file)
{
    bool ok = false;
    const auto first = readFirstInt64 (file, ok);
    const auto nameHash = getFilenameHash (file);

    // The name hash is tried before the stored first 8 bytes, so a known name takes priority even
    // for a container that starts with a different hash.
    if (keys.contains (nameHash))
    {
        std::cout << "found hash" << std::endl;
        return keys[nameHash];
    }

    if (ok && keys.contains (first))
    {
        std::cout << "found hash (obscure)" << std::endl;
        return keys[first];
    }

    // 20 random bytes give 40 hex digits without separators, the length isValidKey expects. The
    // key is filed in the shared keys map, so later calls for the same name reuse it.
    juce::uint8 randomBytes[20];
    juce::Random::getSystemRandom().fillBitsRandomly (randomBytes, sizeof (randomBytes));
    const auto key = juce::String::toHexString (randomBytes, (int) sizeof (randomBytes), 0);
    keys.set (nameHash, key);
    std::cout << "computed hash" << std::endl;
    return key;
}

bool TamberonCrypticFish::hasKnownKey (const juce::File& file) const
{
    bool ok = false;
    const auto first = readFirstInt64 (file, ok);
    return keys.contains (getFilenameHash (file)) || (ok && keys.contains (first));
}

//==============================================================================
namespace
{
    juce::BlowFish makeCipher (const juce::String& key)
    {
        // The key's UTF-8 bytes and its terminating zero.
        return juce::BlowFish (key.toRawUTF8(), (int) key.getNumBytesAsUTF8() + 1);
    }

    void writeWords (juce::OutputStream& out, juce::uint32 a, juce::uint32 b)
    {
        // The cast to int only matches writeInt's parameter; the 32 bits are written unchanged, in
        // little-endian order.
        out.writeInt ((int) a);
        out.writeInt ((int) b);
    }
}

void TamberonCrypticFish::decrypt (bool force)
{
    for (int i = 0; i < files.size(); ++i)
        failed.set (i, ! decryptFile (*files[i], force));
}

bool TamberonCrypticFish::decryptFile (const juce::File& file, bool force)
{
    // Taken before getKeyFor, because getKeyFor files a random key under the name hash when none
    // is known, and hasKnownKey would then be true.
    const bool knownKey = hasKnownKey (file);
    const auto cipher = makeCipher (getKeyFor (file));

    // With force the container test is skipped, but success still needs a known key and a matching
    // checksum.
    if (! TamberonPaths::isFile (file) || ! (force || isFileEncrypted (file)))
        return false;

    const auto size = TamberonPaths::sizeOf (file);

    // The body must be whole 8-byte blocks: 24 + 16 bytes passes, 24 + 13 is rejected.
    if (size < headerSize || size > maxFileSize || (size - headerSize) % 8 != 0)
        return false;

    TamberonFileInputStream in (file);

    if (! in.openedOk())
        return false;

    in.readInt64();   // the name hash
    const auto storedChecksum = in.readInt64();
    const auto padding = in.readInt64();

    // The range first: subtracting an arbitrary stored value could overflow.
    if (padding < 0 || padding > 7 || padding > size - headerSize)
        return false;

    const auto plainSize = size - headerSize - padding;

    // Holds the whole padded body; plainSize is at most 7 bytes less than this.
    juce::MemoryBlock plain ((size_t) (size - headerSize));
    auto* words = static_cast<juce::uint32*> (plain.getData());

    // The body is a multiple of 8, so the word count is even and w + 1 stays in range.
    // swapIfBigEndian stores each word so that its bytes in memory are little-endian, matching the
    // order the encipher side read them in.
    for (size_t w = 0; w < plain.getSize() / 4; w += 2)
    {
        juce::uint32 a = 0, b = 0;
        readPaddedInt (&in, a);
        readPaddedInt (&in, b);
        cipher.decrypt (a, b);
        words[w] = juce::ByteOrder::swapIfBigEndian (a);
        words[w + 1] = juce::ByteOrder::swapIfBigEndian (b);
    }

    // The checksum covers only plainSize bytes and leaves out the padding: a 13-byte plain file
    // has padding 3 and a 16-byte body, and only the first 13 bytes are hashed.
    const bool matches = knownKey && getHash (plain.getData(), (size_t) plainSize) == storedChecksum;

    if (target != nullptr)
    {
        // The block holds the plain bytes and the padding; a failed file leaves it empty.
        if (matches)
            target->swapWith (plain);
        else
            target->reset();

        return matches;
    }

    if (! matches)
        return false;

    // Only plainSize bytes are written back, so the padding zeros are dropped from the restored
    // file.
    return SafeFileTransfer::replaceFileWithData (file, plain.getData(), (size_t) plainSize);
}

void TamberonCrypticFish::encrypt()
{
    for (int i = 0; i < files.size(); ++i)
        failed.set (i, ! encryptFile (*files[i]));
}

bool TamberonCrypticFish::encryptFile (const juce::File& file)
{
    const auto cipher = makeCipher (getKeyFor (file));

    // A missing file makes isFileEncrypted false, so the isFile check that follows is what rejects
    // it.
    if (isFileEncrypted (file) || ! TamberonPaths::isFile (file) || TamberonPaths::sizeOf (file) > maxFileSize)
        return false;

    juce::MemoryBlock plain;

    if (! TamberonPaths::loadFileAsData (file, plain))
        return false;

    const auto size = (juce::int64) plain.getSize();
    // Rounds the body up to whole 8-byte blocks: size 13 gives (8 - 5) % 8 = 3, and size 16 gives
    // 0.
    const auto padding = (8 - size % 8) % 8;

    // The container is made in memory and replaces the plain file whole.
    juce::MemoryOutputStream out ((size_t) (headerSize + size + padding));
    // writeInt64 writes little-endian, giving the header layout at offsets 0, 8 and 16.
    out.writeInt64 (getFilenameHash (file));
    out.writeInt64 (getHash (plain.getData(), plain.getSize()));
    out.writeInt64 (padding);

    // false means the stream reads the block in place without copying it, so plain must outlive
    // the loop.
    juce::MemoryInputStream in (plain, false);

    // Each pass takes 8 bytes, and readPaddedInt fills the final partial block with zeros, which
    // gives exactly the padding recorded in the header.
    while (! in.isExhausted())
    {
        juce::uint32 a = 0, b = 0;
        readPaddedInt (&in, a);
        readPaddedInt (&in, b);
        cipher.encrypt (a, b);
        writeWords (out, a, b);
    }

    return SafeFileTransfer::replaceFileWithData (file, out.getData(), out.getDataSize());
}
