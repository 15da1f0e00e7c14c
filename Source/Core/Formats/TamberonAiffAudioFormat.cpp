/*
 * Writes AIFF files, or AIFF-C when the samples are 32-bit floats, through a JUCE writer that
 * writes its header first and rewrites it with the true sizes on flush and on destruction.
 * makeMetadataChunks turns the metadata pairs, looked up without regard to case by PairLookup,
 * into MARK, COMT and INST chunks placed between COMM and SSND. Samples are interleaved big-endian
 * after the header. createWriterFor checks the request and returns the writer only when its first
 * header was written.
 */
#include "Formats/TamberonAiffAudioFormat.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace
{
    /** The metadata pairs by key, keys compared without regard to case as the pairs' own lookup does:
        each key is found in constant time, so the chunks cost time linear in the number of pairs. */
    class PairLookup
    {
    public:
        // Keys are lowered for the map but kept as given in keys, which makeMarkChunk scans with
        // case-sensitive prefixes.
        explicit PairLookup (const juce::StringPairArray& values)
            : keys (values.getAllKeys())
        {
            const auto& all = values.getAllValues();

            for (int i = 0; i < keys.size(); ++i)
                byKey.emplace (keys[i].toLowerCase(), all[i]);   // the first of a key counts
        }

        juce::String get (const juce::String& key, const juce::String& fallback) const
        {
            const auto found = byKey.find (key.toLowerCase());
            return found != byKey.end() ? found->second : fallback;
        }

        bool contains (const juce::String& key) const    { return byKey.count (key.toLowerCase()) != 0; }
        int getInt (const juce::String& key, int fallback) const
        {
            // A present key whose value is not a number reads as 0, not as the fallback.
            return contains (key) ? get (key, {}).getIntValue() : fallback;
        }

        const juce::StringArray keys;

    private:
        std::unordered_map<juce::String, juce::String> byKey;
    };

    // Writes nothing for an empty body. The three bodies built below always have even lengths, so
    // no pad byte follows them.
    void writeChunk (juce::MemoryOutputStream& out, const char* name, const juce::MemoryBlock& body)
    {
        if (body.isEmpty())
            return;

        out.write (name, 4);
        out.writeIntBigEndian ((int) body.getSize());
        out << body;
    }

    /** Cue points with their labels: a label is matched to its cue by identifier (the first label of
        an identifier counts); a cue without one is named "CueLabel" and its number. AIFF has no
        identifier 0, so when one is present every identifier is raised by one. */
    juce::MemoryBlock makeMarkChunk (const PairLookup& values)
    {
        juce::MemoryBlock block;
        // The count is a 16-bit number.
        const auto numCues = juce::jmin (values.getInt ("NumCuePoints", 0), 32767);

        // A missing or non-positive NumCuePoints writes no MARK chunk, even when cue keys exist.
        if (numCues <= 0)
            return block;

        // A Cue…Identifier or CueLabel…Identifier key holding 0 shifts every identifier.
        // Cue0Identifier 0 and Cue1Identifier 1 are written as 1 and 2, and label identifiers
        // shift alike, so they still match.
        int idOffset = 0;

        for (auto& key : values.keys)
            if (! key.startsWith ("CueNote") && key.startsWith ("Cue") && key.contains ("Identifier")
                && values.get (key, "-1").getIntValue() == 0)
                idOffset = 1;

        const auto numLabels = values.getInt ("NumCueLabels", 0);
        std::unordered_map<int, std::pair<bool, juce::String>> labels;   // identifier: has a text, the text

        // emplace keeps the first label of an identifier; if that label has no text, its cue still
        // gets the default name.
        for (int i = 0; i < numLabels; ++i)
        {
            const auto prefix = "CueLabel" + juce::String (i);
            const auto identifier = idOffset + values.get (prefix + "Identifier", "1").getIntValue();
            const bool hasText = values.contains (prefix + "Text");
            labels.emplace (identifier, std::make_pair (hasText, hasText ? values.get (prefix + "Text", {}) : juce::String()));
        }

        juce::MemoryOutputStream out (block, false);
        out.writeShortBigEndian ((short) numCues);

        for (int i = 0; i < numCues; ++i)
        {
            const auto prefix = "Cue" + juce::String (i);
            const auto identifier = idOffset + values.get (prefix + "Identifier", "1").getIntValue();
            // The default name uses the cue's index i, not its identifier.
            auto label = "CueLabel" + juce::String (i);

            if (const auto found = labels.find (identifier); found != labels.end() && found->second.first)
                label = found->second.second;

            out.writeShortBigEndian ((short) identifier);
            out.writeIntBigEndian (values.get (prefix + "Offset", "0").getIntValue());

            // A counted string, with a terminating zero inside its count, padded to an even length.
            const auto length = juce::jmin ((size_t) 254, label.getNumBytesAsUTF8());
            // The count byte includes the terminating zero; with the 254 cap it is at most 255.
            // For "Intro": count 6, five bytes, a zero, then a pad byte, since the chunk was even
            // before the string.
            out.writeByte ((char) (length + 1));
            out.write (label.toRawUTF8(), length);
            out.writeByte (0);

            if ((out.getDataSize() & 1) != 0)
                out.writeByte (0);
        }

        out.flush();
        return block;
    }

    juce::MemoryBlock makeCommentChunk (const PairLookup& values)
    {
        juce::MemoryBlock block;
        const auto numNotes = juce::jmin (values.getInt ("NumCueNotes", 0), 32767);

        if (numNotes <= 0)
            return block;

        juce::MemoryOutputStream out (block, false);
        out.writeShortBigEndian ((short) numNotes);

        // Each note is a 32-bit time stamp, a 16-bit identifier as stored (default 0), and a text
        // with a 16-bit count that includes its terminating zero.
        for (int i = 0; i < numNotes; ++i)
        {
            const auto prefix = "CueNote" + juce::String (i);
            out.writeIntBigEndian (values.get (prefix + "TimeStamp", "0").getIntValue());
            out.writeShortBigEndian ((short) values.get (prefix + "Identifier", "0").getIntValue());

            const auto comment = values.get (prefix + "Text", {});
            const auto length = juce::jmin (comment.getNumBytesAsUTF8(), (size_t) 65534);
            out.writeShortBigEndian ((short) (length + 1));
            out.write (comment.toRawUTF8(), length);
            out.writeByte (0);

            // Padding is judged on the whole block, which starts at the even 2-byte count, so each
            // note ends on an even offset.
            if ((out.getDataSize() & 1) != 0)
                out.writeByte (0);
        }

        out.flush();
        return block;
    }

    juce::MemoryBlock makeInstrumentChunk (const PairLookup& values)
    {
        juce::MemoryBlock block;

        // The chunk exists only when MidiUnityNote is present; every other field then takes its
        // fallback when absent.
        if (! values.contains ("MidiUnityNote"))
            return block;

        juce::MemoryOutputStream out (block, false);
        auto byte = [&] (const char* key, const char* fallback) { out.writeByte ((char) values.get (key, fallback).getIntValue()); };
        auto word = [&] (const char* key) { out.writeShortBigEndian ((short) values.get (key, "0").getIntValue()); };

        // Six bytes in fixed order, then seven 16-bit words for gain and the two loops' type,
        // start and end identifiers: 20 bytes in all.
        byte ("MidiUnityNote", "60");
        byte ("Detune", "0");
        byte ("LowNote", "0");
        byte ("HighNote", "127");
        byte ("LowVelocity", "1");
        byte ("HighVelocity", "127");

        for (auto* key : { "Gain", "Loop0Type", "Loop0StartIdentifier", "Loop0EndIdentifier",
                           "Loop1Type", "Loop1StartIdentifier", "Loop1EndIdentifier" })
            word (key);

        out.flush();
        return block;
    }

    /** The 80-bit extended number of a whole sample rate. */
    void writeExtended (juce::OutputStream& out, double rate)
    {
        juce::uint8 bytes[10] = {};
        // Rounded and held at 1 or more, so the bit search below always finds a set bit.
        const auto whole = (juce::uint64) juce::jmax (1.0, std::round (rate));
        int exponent = 63;

        while (((whole >> exponent) & 1) == 0)
            --exponent;

        // The top set bit moves to bit 63, since the format stores it explicitly. For 44100 the
        // top bit is 15, so the bytes are 0x40 0x0E (16383 + 15), then 0xAC 0x44 and six zeros.
        const auto mantissa = whole << (63 - exponent);
        const auto biased = 16383 + exponent;
        bytes[0] = (juce::uint8) (biased >> 8);
        bytes[1] = (juce::uint8) biased;

        for (int i = 0; i < 8; ++i)
            bytes[2 + i] = (juce::uint8) (mantissa >> (56 - 8 * i));

        out.write (bytes, 10);
    }

    //==============================================================================================
    class AiffWriter final : public juce::AudioFormatWriter
    {
    public:
        // Writes a header with zero sizes at the stream's current position. Every later rewrite
        // seeks back there, so the file may start anywhere in the stream.
        AiffWriter (juce::OutputStream* out, double rate, unsigned int channels, int bits, bool asFloat,
                    const juce::StringPairArray& metadata)
            : juce::AudioFormatWriter (out, "AIFF file", rate, channels, (unsigned int) bits)
        {
            usesFloatingPointData = asFloat;
            metadataChunks = TamberonAiffAudioFormat::makeMetadataChunks (metadata);
            headerPosition = out->getPosition();
            headerOk = writeHeader();
        }

        ~AiffWriter() override
        {
            // Pads the audio and writes the final sizes before the base class destructor runs.
            finish();
        }

        bool isOpen() const noexcept    { return headerOk; }

        // With output null, neither finish() nor the base class destructor touches the stream.
        void releaseStream() noexcept   { output = nullptr; }

        bool write (const int** data, int numSamples) override
        {
            if (failed || ! headerOk)
                return false;

            if (numSamples <= 0)
                return true;

            // createWriterFor admits only 8, 16, 24 or 32 bits, so this is 1 to 4.
            const int bytesPerSample = (int) bitsPerSample / 8;
            const auto bytes = (size_t) numSamples * numChannels * (size_t) bytesPerSample;

            // The form's size is a 32-bit number.
            if (audioBytes + bytes >= (juce::uint64) 0xfff00000)
                return fail();

            buffer.ensureSize (bytes, false);
            auto* d = static_cast<juce::uint8*> (buffer.getData());

            for (int i = 0; i < numSamples; ++i)
            {
                for (unsigned int c = 0; c < numChannels; ++c)
                {
                    // A float's bits, or an integer at full 32-bit scale: the top bytes, first to last.
                    juce::uint32 raw;
                    // Only the top bytesPerSample bytes are kept, most significant first:
                    // 0x12345678 at 24 bits gives 12 34 56.
                    std::memcpy (&raw, data[c] + i, 4);

                    for (int b = 0; b < bytesPerSample; ++b)
                        *d++ = (juce::uint8) (raw >> (24 - 8 * b));
                }
            }

            // A failed write marks the writer failed for good; every later write and flush returns
            // false.
            if (! output->write (buffer.getData(), bytes))
                return fail();

            audioBytes += bytes;
            frames += (juce::uint64) numSamples;
            return true;
        }

        bool flush() override
        {
            if (failed || ! headerOk)
                return false;

            // Rewrites the header with the sizes so far and seeks back to the end, so later writes
            // append; the stream must be seekable.
            const auto end = output->getPosition();
            const bool ok = writeHeader() && output->setPosition (end);
            output->flush();
            return ok && ! failed;
        }

    private:
        bool fail()
        {
            failed = true;
            return false;
        }

        void finish()
        {
            if (output == nullptr || ! headerOk)
                return;

            // Chunks are padded to an even length; the pad byte is counted in neither audioBytes
            // nor the SSND size.
            if ((audioBytes & 1) != 0)
                output->writeByte (0);

            writeHeader();
            output->flush();
        }

        bool isAifc() const noexcept    { return usesFloatingPointData; }

        static constexpr int compressionNameBytes = 22;   // the counted name "32-bit floating point"

        // 12 for FORM, 12 for FVER in AIFF-C, 8 plus 18 or 44 for COMM, the metadata, and 16 for
        // the SSND header with offset and block size. That is 54 bytes for plain AIFF without
        // metadata, 92 for AIFF-C.
        juce::int64 headerSize() const
        {
            return 12 + (isAifc() ? 12 : 0) + 8 + (isAifc() ? 18 + 4 + compressionNameBytes : 18)
                   + (juce::int64) metadataChunks.getSize() + 16;
        }

        bool writeHeader()
        {
            if (! output->setPosition (headerPosition))
                return false;

            // The FORM size counts the pad byte; the SSND size below counts only the audio.
            const auto paddedAudio = (juce::int64) (audioBytes + (audioBytes & 1));
            juce::MemoryOutputStream h;

            h.write ("FORM", 4);
            h.writeIntBigEndian ((int) (headerSize() - 8 + paddedAudio));
            h.write (isAifc() ? "AIFC" : "AIFF", 4);

            if (isAifc())
            {
                h.write ("FVER", 4);
                h.writeIntBigEndian (4);
                h.writeIntBigEndian ((int) 0xa2805140u);   // the AIFF-C version
            }

            h.write ("COMM", 4);
            h.writeIntBigEndian (isAifc() ? 18 + 4 + compressionNameBytes : 18);
            h.writeShortBigEndian ((short) numChannels);
            h.writeIntBigEndian ((int) (juce::uint32) juce::jmin (frames, (juce::uint64) 0xffffffffu));
            h.writeShortBigEndian ((short) bitsPerSample);
            writeExtended (h, sampleRate);

            if (isAifc())
            {
                // The compression type and its counted name: one count byte and 21 characters make
                // compressionNameBytes, an even total, so no pad.
                h.write ("fl32", 4);
                h.writeByte (21);
                h.write ("32-bit floating point", 21);
            }

            h << metadataChunks;

            h.write ("SSND", 4);
            h.writeIntBigEndian ((int) (audioBytes + 8));
            h.writeIntBigEndian (0);   // offset
            h.writeIntBigEndian (0);   // block size

            jassert ((juce::int64) h.getDataSize() == headerSize());
            return output->write (h.getData(), h.getDataSize());
        }

        juce::MemoryBlock metadataChunks, buffer;
        juce::int64 headerPosition = 0;
        juce::uint64 audioBytes = 0, frames = 0;
        bool headerOk = false, failed = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AiffWriter)
    };
}

juce::Array<int> TamberonAiffAudioFormat::getPossibleBitDepths()
{
    return { 8, 16, 24, 32 };
}

juce::StringArray TamberonAiffAudioFormat::getQualityOptions()
{
    return { "Float", "Integer" };
}

juce::MemoryBlock TamberonAiffAudioFormat::makeMetadataChunks (const juce::StringPairArray& metadataValues)
{
    juce::MemoryBlock block;

    if (metadataValues.size() == 0)
        return block;

    const PairLookup values (metadataValues);
    juce::MemoryOutputStream out (block, false);
    writeChunk (out, "MARK", makeMarkChunk (values));
    writeChunk (out, "COMT", makeCommentChunk (values));
    writeChunk (out, "INST", makeInstrumentChunk (values));
    out.flush();
    return block;
}

juce::AudioFormatWriter* TamberonAiffAudioFormat::createWriterFor (juce::OutputStream* streamToWriteTo,
                                                                   double sampleRateToUse,
                                                                   unsigned int numberOfChannels,
                                                                   int bitsPerSample,
                                                                   const juce::StringPairArray& metadataValues,
                                                                   int qualityOptionIndex)
{
    if (streamToWriteTo == nullptr || numberOfChannels == 0 || numberOfChannels > 64 || sampleRateToUse < 1.0
        || sampleRateToUse > 1.0e6 || ! getPossibleBitDepths().contains (bitsPerSample))
        return nullptr;

    // Float data is used only at 32 bits, with any quality index but integerQualityOption; 8, 16
    // and 24 bits always give integer AIFF.
    const bool asFloat = bitsPerSample == 32 && qualityOptionIndex != integerQualityOption;
    auto writer = std::make_unique<AiffWriter> (streamToWriteTo, sampleRateToUse, numberOfChannels, bitsPerSample,
                                                asFloat, metadataValues);

    // On success the caller owns the writer, and the writer owns the stream from then on.
    if (writer->isOpen())
        return writer.release();

    // No writer: the caller keeps the stream, as the format interface promises.
    writer->releaseStream();
    return nullptr;
}
