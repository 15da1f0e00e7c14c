// Fuzzes the CAF reader: a stream it accepts must describe itself sensibly and read from start to end
// (and from a position past the end) without fault.
#include "FuzzSupport.h"

#include "Formats/TamberonCafAudioFormat.h"

#include <algorithm>
#include <memory>
#include <vector>

using FuzzSupport::check;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    TamberonCafAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (data, size, false), true));

    if (reader == nullptr)
        return 0;

    check (reader->numChannels > 0, "an accepted file has channels");
    check (reader->lengthInSamples >= 0, "an accepted file has a length of 0 or more");
    check (reader->usesFloatingPointData, "the reader delivers floats");

    // Reading is bounded by the input's size, not by what the header claims.
    const int channels = (int) std::min<unsigned int> (reader->numChannels, 64);
    const int block = 512;
    std::vector<float> buffer ((size_t) (channels * block));
    std::vector<float*> destinations;

    for (int c = 0; c < channels; ++c)
        destinations.push_back (buffer.data() + (size_t) c * block);

    const auto frames = std::min<juce::int64> (reader->lengthInSamples, (juce::int64) size + block);

    for (juce::int64 first = 0; first < frames; first += block)
        reader->read (destinations.data(), channels, first, block);

    reader->read (destinations.data(), channels, reader->lengthInSamples + 10, block);
    reader->read (destinations.data(), channels, -block / 2, block);

    for (auto& key : TamberonCafAudioFormat::getMetadataKeys())
        (void) reader->metadataValues.getValue (key, {});

    return 0;
}
