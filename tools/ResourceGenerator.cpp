// Writes the analysis data files into a bundle folder's Resources tree:
//
//   resources02/sinebell_<N>_<N/4>.dat          analysis and synthesis window, N floats
//   resources03/melFilterBank_<rate>_<N>.dat     80 x (N/2 + 1) floats, column-major (band fastest)
//   resources03/interpVector_<rate>_<N>.dat      N/2 + 1 fractional band indices
//   resources01/{Htom,Ltom,Floor}_<rate>.dat     T samples of a synthesised tom hit
//
// as little-endian 32-bit floats. Everything is computed from the formulas below with a fixed-seed
// generator, so the same build writes the same bytes.
//
//   ResourceGenerator <bundle folder>              plain files (what the application ships)
//   ResourceGenerator --encipher <bundle folder>   the same data as cipher containers, with a key file
//                                                  of its own; the resources03 files are stored under
//                                                  their hashed names (a test set for the container)
#include "Analysis/TamberonAnalysisParameters.h"
#include "Analysis/TamberonCrypticFish.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr int numMelBands = TamberonAnalysisParameters::numMelBands;

    // The mel bands cover 20 Hz to 20 kHz at every rate. Drum energy above about 20 kHz carries little
    // information for telling the drums apart, and with one fixed range the bands mean the same
    // frequencies at every rate (the bin spacing is 43 to 47 Hz at all five rates, so the bands also
    // hold about the same number of bins). At 88.2 kHz and above the bins above 20 kHz get no weight.
    constexpr double lowestFrequency = 20.0;
    constexpr double highestFrequency = 20000.0;

    double hzToMel (double hz)  { return 2595.0 * std::log10 (1.0 + hz / 700.0); }

    struct Rate
    {
        int rate, frameSize, templateLength;
    };

    constexpr Rate rates[] = {
        { 44100, 1024, 8192 }, { 48000, 1024, 8916 }, { 88200, 2048, 16384 }, { 96000, 2048, 17833 }, { 192000, 4096, 35666 },
    };

    bool writeFloats (const juce::File& file, const std::vector<float>& values)
    {
        std::vector<std::uint8_t> bytes (values.size() * 4);

        for (size_t i = 0; i < values.size(); ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, &values[i], 4);

            for (int b = 0; b < 4; ++b)
                bytes[i * 4 + (size_t) b] = (std::uint8_t) (bits >> (8 * b));
        }

        if (! file.getParentDirectory().createDirectory() || ! file.replaceWithData (bytes.data(), bytes.size()))
        {
            std::cerr << "ResourceGenerator: cannot write " << file.getFullPathName() << std::endl;
            return false;
        }

        return true;
    }

    /** sin (pi (n + 0.5) / N): with a hop of N / 4 its squares at the four overlapping positions add up to 2. */
    std::vector<float> makeSineWindow (int n)
    {
        std::vector<float> w ((size_t) n);

        for (int i = 0; i < n; ++i)
            w[(size_t) i] = (float) std::sin (pi * (i + 0.5) / n);

        return w;
    }

    /** Band edges and centres, equally spaced in mel: band m rises from point m to point m + 1 and falls to m + 2. */
    std::vector<double> melPoints()
    {
        std::vector<double> points (numMelBands + 2);
        const double low = hzToMel (lowestFrequency), high = hzToMel (highestFrequency);

        for (size_t i = 0; i < points.size(); ++i)
            points[i] = low + (high - low) * (double) i / (double) (numMelBands + 1);

        return points;
    }

    /** 80 triangular bands over the bins (triangles in mel), each normalised to a sum of 1. */
    std::vector<float> makeMelFilterBank (int rate, int frameSize)
    {
        const int numBins = frameSize / 2 + 1;
        const auto points = melPoints();
        std::vector<float> bank ((size_t) (numMelBands * numBins), 0.0f);

        for (int m = 0; m < numMelBands; ++m)
        {
            const double lower = points[(size_t) m], centre = points[(size_t) m + 1], upper = points[(size_t) m + 2];
            std::vector<double> weights ((size_t) numBins, 0.0);
            double sum = 0.0;

            for (int b = 0; b < numBins; ++b)
            {
                const double mel = hzToMel ((double) b * rate / frameSize);
                double w = 0.0;

                if (mel > lower && mel <= centre)
                    w = (mel - lower) / (centre - lower);
                else if (mel > centre && mel < upper)
                    w = (upper - mel) / (upper - centre);

                weights[(size_t) b] = w;
                sum += w;
            }

            if (sum <= 0.0)
            {
                // A band narrower than the bin spacing: its nearest bin stands for it.
                const double centreHz = 700.0 * (std::pow (10.0, centre / 2595.0) - 1.0);
                const int nearest = juce::jlimit (0, numBins - 1, (int) std::lround (centreHz * frameSize / rate));
                weights[(size_t) nearest] = sum = 1.0;
            }

            for (int b = 0; b < numBins; ++b)
                bank[(size_t) (m + numMelBands * b)] = (float) (weights[(size_t) b] / sum);
        }

        return bank;
    }

    /** For each bin, its frequency's fractional band index between the band centres (linear in mel),
        held within 0 and just below 79 so that a bin beyond the last centre takes the last band. */
    std::vector<float> makeInterpolationPositions (int rate, int frameSize)
    {
        const int numBins = frameSize / 2 + 1;
        const auto points = melPoints();
        const double firstCentre = points[1], spacing = points[2] - points[1];
        const float highest = std::nextafter ((float) (numMelBands - 1), 0.0f);
        std::vector<float> positions ((size_t) numBins);

        for (int b = 0; b < numBins; ++b)
        {
            const double p = (hzToMel ((double) b * rate / frameSize) - firstCentre) / spacing;
            positions[(size_t) b] = juce::jlimit (0.0f, highest, (float) p);
        }

        return positions;
    }

    /** A small deterministic generator (xorshift32) for the attack noise. */
    struct Noise
    {
        explicit Noise (std::uint32_t seed) : state (seed) {}

        float next()
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return (float) ((double) state / 4294967296.0 * 2.0 - 1.0);
        }

        std::uint32_t state;
    };

    struct Tom
    {
        const char* prefix;
        double fundamental;   // Hz, after the pitch has settled
        double decay;         // s, time constant of the body
        std::uint32_t seed;
    };

    constexpr Tom toms[] = {
        { "Htom", 196.0, 0.075, 0x1234567u },
        { "Ltom", 131.0, 0.090, 0x2345678u },
        { "Floor", 87.0, 0.110, 0x3456789u },
    };

    /** A tom hit: a fundamental that falls by about 12 % to its rest pitch and a weaker, faster-decaying
        partial at 1.59 times it, both decaying exponentially, over a short low-passed noise burst, faded
        out to zero at the end. Normalised to a peak of 0.9. */
    std::vector<float> makeTomTemplate (const Tom& tom, int rate, int length)
    {
        std::vector<double> x ((size_t) length);
        Noise noise (tom.seed);
        double phase1 = 0.0, phase2 = 0.0, lowPassed = 0.0;
        const double noiseCoefficient = std::exp (-2.0 * pi * 4000.0 / rate);

        for (int n = 0; n < length; ++n)
        {
            const double t = (double) n / rate;
            const double f1 = tom.fundamental * (1.0 + 0.12 * std::exp (-t / 0.04));
            const double f2 = 1.59 * f1;

            const double body = std::exp (-t / tom.decay) * std::sin (phase1)
                              + 0.35 * std::exp (-t / (0.6 * tom.decay)) * std::sin (phase2);

            lowPassed = (1.0 - noiseCoefficient) * noise.next() + noiseCoefficient * lowPassed;
            const double attack = 1.5 * std::exp (-t / 0.006) * lowPassed;

            x[(size_t) n] = body + attack;
            phase1 += 2.0 * pi * f1 / rate;
            phase2 += 2.0 * pi * f2 / rate;
        }

        // A half-cosine fade over the last fifth, so that back-to-back copies join without a click.
        const int fadeLength = length / 5;

        for (int i = 0; i < fadeLength; ++i)
            x[(size_t) (length - fadeLength + i)] *= 0.5 * (1.0 + std::cos (pi * (i + 1) / fadeLength));

        double peak = 0.0;
        for (auto v : x)
            peak = std::max (peak, std::abs (v));

        std::vector<float> result ((size_t) length);
        for (size_t i = 0; i < x.size(); ++i)
            result[i] = (float) (0.9 * x[i] / peak);

        return result;
    }

    bool writeAll (const juce::File& bundle, juce::Array<juce::File>& written)
    {
        const auto resources = bundle.getChildFile ("Resources");
        bool ok = true;

        auto write = [&] (const juce::String& relativePath, const std::vector<float>& values)
        {
            const auto file = resources.getChildFile (relativePath);
            ok = writeFloats (file, values) && ok;
            written.add (file);
        };

        for (int n : { 1024, 2048, 4096 })
            write ("resources02/sinebell_" + juce::String (n) + "_" + juce::String (n / 4) + ".dat", makeSineWindow (n));

        for (auto& r : rates)
        {
            const juce::String tail = juce::String (r.rate) + "_" + juce::String (r.frameSize) + ".dat";
            write ("resources03/melFilterBank_" + tail, makeMelFilterBank (r.rate, r.frameSize));
            write ("resources03/interpVector_" + tail, makeInterpolationPositions (r.rate, r.frameSize));

            for (auto& tom : toms)
                write ("resources01/" + juce::String (tom.prefix) + "_" + juce::String (r.rate) + ".dat",
                       makeTomTemplate (tom, r.rate, r.templateLength));
        }

        return ok;
    }

    /** Enciphers the files with keys of this generator's own (fixed-seed, so repeatable), writes the key
        file, and moves the resources03 files to their hashed names. */
    bool encipherAll (const juce::File& bundle, const juce::Array<juce::File>& files)
    {
        Tamberon_TamberonEncryptionKeys table { juce::File() };
        juce::Random random (0x7a3be105);

        for (auto& name : Tamberon_TamberonEncryptionKeys::getResourceNames())
        {
            juce::uint8 bytes[20];
            for (auto& b : bytes)
                b = (juce::uint8) random.nextInt (256);

            table.keys.set (Tamberon_TamberonEncryptionKeys::hashOfName (name),
                            juce::String::toHexString (bytes, (int) sizeof (bytes), 0));
        }

        const auto keyFile = bundle.getChildFile (Tamberon_TamberonEncryptionKeys::keyFilePath);

        if (! Tamberon_TamberonEncryptionKeys::writeKeyFile (keyFile, table.keys))
            return false;

        juce::OwnedArray<juce::File> toEncipher;
        for (auto& f : files)
            toEncipher.add (new juce::File (f));

        TamberonCrypticFish fish (toEncipher, table.keys, table.names);
        fish.setDecrypt (false, nullptr);
        fish.run();

        bool ok = true;

        for (int i = 0; i < files.size(); ++i)
        {
            if (fish.hasFailed (i))
            {
                std::cerr << "ResourceGenerator: cannot encipher " << files[i].getFullPathName() << std::endl;
                ok = false;
            }
            else if (files[i].getParentDirectory().getFileName() == "resources03")
            {
                const auto hashed = juce::String::toHexString (fish.getFilenameHash (files[i]));
                ok = files[i].moveFileTo (files[i].getSiblingFile (hashed)) && ok;
            }
        }

        return ok;
    }
}

int main (int argc, char** argv)
{
    const bool encipher = argc == 3 && juce::String (argv[1]) == "--encipher";

    if ((argc != 2 && ! encipher) || juce::String (argv[argc - 1]).startsWith ("--"))
    {
        std::cerr << "usage: ResourceGenerator [--encipher] <bundle folder>" << std::endl;
        return 2;
    }

    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[argc - 1]));

    juce::Array<juce::File> written;

    if (! writeAll (bundle, written))
        return 1;

    // Enciphering leaves containers alone, so containers of an earlier run under hashed names go first.
    if (encipher)
    {
        Tamberon_TamberonEncryptionKeys table { juce::File() };
        juce::OwnedArray<juce::File> none;
        TamberonCrypticFish fish (none, table.keys, table.names);

        for (auto& f : written)
            f.getSiblingFile (juce::String::toHexString (fish.getFilenameHash (f))).deleteFile();
    }

    if (encipher && ! encipherAll (bundle, written))
        return 1;

    return 0;
}
