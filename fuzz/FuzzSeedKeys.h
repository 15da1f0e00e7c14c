#pragma once

// The cipher keys that the fuzz seeds are made with and the cipher fuzz target deciphers with: one per
// analysis data file, derived from its name.
#include "Analysis/TamberonCrypticFish.h"

namespace FuzzSupport
{
    inline Tamberon_TamberonEncryptionKeys& seedKeys()
    {
        static auto* table = []
        {
            auto* t = new Tamberon_TamberonEncryptionKeys (juce::File());

            for (auto& name : Tamberon_TamberonEncryptionKeys::getResourceNames())
                t->keys.set (Tamberon_TamberonEncryptionKeys::hashOfName (name),
                             juce::SHA256 (name.toRawUTF8(), name.getNumBytesAsUTF8()).toHexString().substring (0, 40));

            return t;
        }();

        return *table;
    }
}
