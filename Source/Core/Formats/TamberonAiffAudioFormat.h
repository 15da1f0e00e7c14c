#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** AIFF files: read by the framework's reader; written by a writer of its own, which holds every
    depth the format does.

    Writing: 8, 16, 24 and 32-bit integers as AIFF; 32 bits as floats (AIFF-C "fl32") with quality
    option 0 and as integers with option 1 ("Integer"). The metadata pairs
    the framework's AIFF reader gives (cue points and their labels, cue notes, the instrument) are
    written as the framework's writer writes them (MARK, COMT and INST chunks), in time linear in the
    number of pairs: each pair is looked up once. */
class TamberonAiffAudioFormat : public juce::AiffAudioFormat
{
public:
    TamberonAiffAudioFormat() = default;

    juce::Array<int> getPossibleBitDepths() override;
    juce::StringArray getQualityOptions() override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo,
                                              double sampleRateToUse,
                                              unsigned int numberOfChannels,
                                              int bitsPerSample,
                                              const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override;
    using juce::AiffAudioFormat::createWriterFor;

    /** Quality option index that makes a 32-bit writer store integers instead of floats. */
    static constexpr int integerQualityOption = 1;

    /** The chunks the metadata gives (MARK, COMT, INST, each with its header), in file order. */
    static juce::MemoryBlock makeMetadataChunks (const juce::StringPairArray& metadataValues);
};
