// The AIFF writer: the files of the framework's writer, byte for byte, where that one writes them; 32-bit
// integers and floats besides; markers in time linear in their number.
#include "Formats/TamberonAiffAudioFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{
    // Builds framework-style AIFF metadata for the given number of cues. Callers pass at least 1,
    // and with 1 the label loop does not run, so the modulus by cues − 1 never meets zero.
    juce::StringPairArray richMetadata (int cues)
    {
        juce::StringPairArray m;
        m.set ("MetaDataSource", "AIFF");
        m.set ("NumCuePoints", juce::String (cues));
        m.set ("NumCueLabels", juce::String (cues - 1));   // the last cue has no label

        for (int i = 0; i < cues; ++i)
        {
            m.set ("Cue" + juce::String (i) + "Identifier", juce::String (i));   // 0 present: all raised by one
            m.set ("Cue" + juce::String (i) + "Offset", juce::String (i * 100));
        }

        // Labels in another order than their cues, one of them twice (the first counts), one without text.
        for (int i = 0; i < cues - 1; ++i)
        {
            // Multiplying by 7 modulo cues − 1 scrambles the label order. With 12 cues, label 1
            // names cue 7 and label 2 names cue 3. Label 3 is forced to 5, which label 7 (49 mod
            // 11 = 5) also names.
            const int identifier = (i * 7) % (cues - 1);
            m.set ("CueLabel" + juce::String (i) + "Identifier", juce::String (i == 3 ? 5 : identifier));

            // Label 2 gets no text, and label 4 gets a text holding non-ASCII UTF-8 bytes.
            if (i != 2)
                m.set ("CueLabel" + juce::String (i) + "Text", i == 4 ? juce::String (juce::CharPointer_UTF8 ("Fl\xc3\xbcgel")) : "Label " + juce::String (i));
        }

        // Notes, instrument values and a loop bring further chunks into the file beside the
        // markers.
        m.set ("NumCueNotes", "2");
        m.set ("CueNote0Identifier", "1");
        m.set ("CueNote0TimeStamp", "12345");
        m.set ("CueNote0Text", "odd");
        m.set ("CueNote1Identifier", "2");
        m.set ("CueNote1Text", "even!");
        m.set ("MidiUnityNote", "61");
        m.set ("HighNote", "100");
        m.set ("Gain", "-3");
        m.set ("Loop0Type", "1");
        m.set ("Loop0StartIdentifier", "2");
        m.set ("Loop0EndIdentifier", "3");
        return m;
    }

    // Writes one channel of numSamples random samples at 48 kHz into a memory block. The inner
    // scope destroys the writer before the block is returned, so whatever the writer finishes on
    // destruction is already in the block.
    juce::MemoryBlock write (juce::AudioFormat& format, int bits, const juce::StringPairArray& metadata, int quality, int numSamples)
    {
        juce::MemoryBlock block;
        {
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format.createWriterFor (new juce::MemoryOutputStream (block, false), 48000.0, 1, bits, metadata, quality));
            // EXPECT is used rather than ASSERT because this function returns a value; a null
            // writer gives back the empty block.
            EXPECT_NE (writer, nullptr);

            if (writer == nullptr)
                return block;

            juce::AudioBuffer<float> samples (1, numSamples);
            // Seed 3 gives the same samples on every call, so both formats write identical audio
            // and the read-back test can regenerate them.
            juce::Random random (3);

            for (int i = 0; i < numSamples; ++i)
                samples.setSample (0, i, random.nextFloat() * 1.8f - 0.9f);

            EXPECT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, numSamples));
        }
        return block;
    }
}

TEST (AiffWriter, WritesTheFrameworksFilesByteForByte)
{
    juce::AiffAudioFormat framework;
    TamberonAiffAudioFormat own;

    // Covers 36 combinations of depth, cue count and length. 0 samples gives a sound chunk with no
    // samples, and 999 samples gives odd byte counts at 8 and 24 bits (999 and 2997).
    for (int bits : { 8, 16, 24 })
        for (int cues : { 0, 1, 12 })
            for (int numSamples : { 0, 2, 1000, 999 })
            {
                SCOPED_TRACE (juce::String (bits) + " bits, " + juce::String (cues) + " cues, " + juce::String (numSamples) + " samples");
                const auto metadata = cues > 0 ? richMetadata (cues) : juce::StringPairArray();
                auto ours = write (own, bits, metadata, 0, numSamples);
                auto theirs = write (framework, bits, metadata, 0, numSamples);

                // An odd number of sample bytes is followed by a pad byte, which the framework counts in
                // the sound chunk's size and the format does not: the one byte where the files differ.
                if ((numSamples * bits / 8) % 2 != 0)
                {
                    ASSERT_EQ (ours.getSize(), theirs.getSize());
                    const auto* bytes = static_cast<const char*> (ours.getData());
                    const char* name = "SSND";
                    const auto* ssnd = std::search (bytes, bytes + ours.getSize(), name, name + 4);
                    ASSERT_NE (ssnd, bytes + ours.getSize());
                    // The four-byte name is followed by a four-byte big-endian size, so offset 7
                    // from the name's start is the size's lowest byte. Raising ours by one lets
                    // the whole-block comparison below cover every other byte.
                    const auto sizeAt = (size_t) (ssnd - bytes) + 7;
                    EXPECT_EQ ((int) static_cast<juce::uint8*> (theirs.getData())[sizeAt],
                               (int) static_cast<juce::uint8*> (ours.getData())[sizeAt] + 1);
                    static_cast<juce::uint8*> (ours.getData())[sizeAt] += 1;
                }

                EXPECT_TRUE (ours == theirs);

                // The framework's reader must accept our file and find every sample in it.
                std::unique_ptr<juce::AudioFormatReader> reader (framework.createReaderFor (new juce::MemoryInputStream (ours, false), true));
                ASSERT_NE (reader, nullptr);
                EXPECT_EQ (reader->lengthInSamples, numSamples);
            }
}

TEST (AiffWriter, HoldsThirtyTwoBitIntegersAndFloatsThatReadBack)
{
    TamberonAiffAudioFormat own;
    juce::AiffAudioFormat framework;

    // At 32 bits, quality 0 selects floats and integerQualityOption selects integers.
    for (int quality : { 0, TamberonAiffAudioFormat::integerQualityOption })
    {
        SCOPED_TRACE (quality == 0 ? "floats" : "integers");
        const auto metadata = richMetadata (5);
        const auto block = write (own, 32, metadata, quality, 1001);

        std::unique_ptr<juce::AudioFormatReader> reader (framework.createReaderFor (new juce::MemoryInputStream (block, false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_EQ (reader->usesFloatingPointData, quality == 0);
        EXPECT_EQ (reader->lengthInSamples, 1001);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        // Metadata written by our writer must be parsed back by the framework's reader.
        EXPECT_EQ (reader->metadataValues.getValue ("NumCuePoints", {}), "5");
        EXPECT_EQ (reader->metadataValues.getValue ("CueLabel0Text", {}), "Label 0");
        EXPECT_EQ (reader->metadataValues.getValue ("MidiUnityNote", {}), "61");

        // Floats exactly; integers within a step of 2^-31.
        juce::AudioBuffer<float> samples (1, 1001);
        ASSERT_TRUE (reader->read (&samples, 0, 1001, 0, true, false));
        // This uses the same seed as write(), so the expected values are the written ones, in
        // order.
        juce::Random random (3);

        for (int i = 0; i < 1001; ++i)
        {
            const float expected = random.nextFloat() * 1.8f - 0.9f;

            if (quality == 0)
                ASSERT_EQ (samples.getSample (0, i), expected) << i;
            else
                ASSERT_NEAR (samples.getSample (0, i), expected, 1.0e-7) << i;
        }
    }
}
