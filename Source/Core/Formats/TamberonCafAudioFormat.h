#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Core Audio Format (".caf") files through libsndfile.

    Reading: integer 8/16/24/32-bit and float 32/64-bit sample data in either byte order, any
    channel count. Samples are always delivered as floats in the usual -1..1 scaling
    (usesFloatingPointData is true for every reader); bitsPerSample reports the file's own depth
    (64 for double-precision files). The file's text chunk, where libsndfile exposes it, becomes
    the reader's metadata under the keys listed in getMetadataKeys().

    Writing: mono files of 8, 16, 24, 32 or 64 bits. 8 to 24 bits are integer; 32 bits are float
    with quality option 0 and integer with option 1 ("Integer"); 64 bits are double-precision
    float. Metadata values under the keys of getMetadataKeys() go into the file's text chunk.

    The format reads only genuine CAF files; a stream in any other format libsndfile knows is
    refused, so that this format can sit after the others in a format manager. */
class TamberonCafAudioFormat : public juce::AudioFormat
{
public:
    TamberonCafAudioFormat();
    ~TamberonCafAudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override   { return false; }
    bool canDoMono() override     { return true; }
    bool isCompressed() override  { return false; }
    juce::StringArray getQualityOptions() override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo,
                                              double sampleRateToUse,
                                              unsigned int numberOfChannels,
                                              int bitsPerSample,
                                              const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override;
    using juce::AudioFormat::createWriterFor;

    /** True when reader is a reader of this format on a file of floating-point samples (32 or 64 bits). */
    static bool readsFloatSamples (const juce::AudioFormatReader& reader);

    /** The metadata keys that map onto the file's text chunk ("title", "artist", ...). */
    static const juce::StringArray& getMetadataKeys();

    /** The format's name as given by getFormatName(). */
    static const char* const formatName;

    /** Quality option index that makes a 32-bit writer store integers instead of floats. */
    static constexpr int integerQualityOption = 1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonCafAudioFormat)
};
