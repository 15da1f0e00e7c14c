// Fuzzes the cipher container of the analysis data files and its key file: deciphering any file, in
// place or into memory, either fails or gives the bytes whose checksum the container holds; reading
// any key file keeps only well-formed entries.
#include "FuzzSeedKeys.h"
#include "FuzzSupport.h"

#include "Analysis/TamberonCrypticFish.h"

#include <cstring>

using FuzzSupport::check;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    // The first byte chooses what the rest is: a key file, or a container under one of the names.
    const auto mode = data[0];
    ++data;
    --size;

    if (mode == 0xff)
    {
        const auto file = FuzzSupport::writeInput (data, size, "resourceKeys.txt");
        Tamberon_TamberonEncryptionKeys keys (file);

        for (juce::HashMap<juce::int64, juce::String>::Iterator i (keys.keys); i.next();)
            check (Tamberon_TamberonEncryptionKeys::isValidKey (i.getValue()), "only well-formed keys are kept");

        return 0;
    }

    auto& table = FuzzSupport::seedKeys();
    const auto& names = Tamberon_TamberonEncryptionKeys::getResourceNames();
    const auto name = names[(int) (mode % (juce::uint8) names.size())];
    const auto file = FuzzSupport::writeInput (data, size, name);

    // Into memory.
    {
        juce::OwnedArray<juce::File> files;
        files.add (new juce::File (file));
        juce::MemoryBlock plain;
        TamberonCrypticFish fish (files, table.keys, table.names);
        fish.setDecrypt (true, &plain);
        fish.run();

        if (! fish.hasFailed (0) && fish.isFileEncrypted (file))
        {
            // The plain bytes followed by the padding, and the plain bytes have the stored checksum.
            check (plain.getSize() + 24 == size, "the deciphered bytes fill the container");
            juce::int64 storedChecksum = 0, padding = 0;
            std::memcpy (&storedChecksum, data + 8, 8);
            std::memcpy (&padding, data + 16, 8);
            storedChecksum = (juce::int64) juce::ByteOrder::swapIfBigEndian ((juce::uint64) storedChecksum);
            padding = (juce::int64) juce::ByteOrder::swapIfBigEndian ((juce::uint64) padding);
            check (padding >= 0 && padding < 8 && (size_t) padding <= plain.getSize(), "the padding is below one block");
            check (TamberonCrypticFish::getHash (plain.getData(), plain.getSize() - (size_t) padding) == storedChecksum,
                   "the deciphered bytes have the stored checksum");
        }
    }

    // In place: either the plain file or the container unchanged.
    {
        juce::OwnedArray<juce::File> files;
        files.add (new juce::File (file));
        const bool wasContainer = TamberonCrypticFish (files, table.keys, table.names).isFileEncrypted (file);
        TamberonCrypticFish fish (files, table.keys, table.names);
        fish.setDecrypt (true, nullptr);
        fish.run();

        if (! fish.hasFailed (0) && wasContainer)
        {
            check (TamberonCrypticFish::getHash (file) == [&] { juce::int64 v = 0; std::memcpy (&v, data + 8, 8); return v; }(),
                   "a file deciphered in place has the stored checksum");
        }
        else
        {
            juce::MemoryBlock now;
            file.loadFileAsData (now);
            check (now.getSize() == size && (size == 0 || std::memcmp (now.getData(), data, size) == 0),
                   "a container that fails to decipher stays as it was");
        }
    }

    return 0;
}
