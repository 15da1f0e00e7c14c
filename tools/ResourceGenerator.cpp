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
//   ResourceGenerator [OPTIONS] <bundle folder>              plain files (what the application ships)
//   ResourceGenerator --encipher [OPTIONS] <bundle folder>   the same data as cipher containers, with a
//                                                            key file of its own; the resources03 files
//                                                            are stored under their hashed names (a test
//                                                            set for the container)
//
// The options change the data, to compare alternatives with `tamberon-bench quality --resources`;
// without them the generator writes the data the application ships (see DataSettings for each one):
//
//   --window sine|hann|kbd:ALPHA    --mel-range LOW:HIGH (Hz)       --band-shape triangle|cosine
//   --band-width W                  --interpolation centre|centroid
//   --tom-pitch HIGH,LOW,FLOOR (Hz) --tom-decay HIGH,LOW,FLOOR (s)   --tom-glide FRACTION
//   --tom-partials RATIO:LEVEL:DECAY,...                             --tom-noise LEVEL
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

    double hzToMel (double hz)  { return 2595.0 * std::log10 (1.0 + hz / 700.0); }
    double melToHz (double mel) { return 700.0 * (std::pow (10.0, mel / 2595.0) - 1.0); }

    /** A partial of a tom template above its fundamental. */
    struct Partial
    {
        double ratio;   // frequency, times the fundamental
        double level;   // amplitude, relative to the fundamental's
        double decay;   // time constant, times the body's
    };

    /** Every choice the data are made with. */
    struct DataSettings
    {
        enum class Window { sine, hann, kbd };
        enum class BandShape { triangle, cosine };
        enum class Interpolation { centre, centroid };

        // The analysis and synthesis window: the sine window, a Hann window scaled by sqrt (4/3), or a
        // Kaiser-Bessel-derived window of the given alpha. Each one's squares add up to 2 over the four
        // overlapping positions of a hop of N / 4, so analysis followed by synthesis returns the input.
        Window window = Window::sine;
        double kbdAlpha = 4.0;

        // The mel bands cover 20 Hz to 16 kHz at every rate. Drum energy above about 16 kHz carries
        // little information for telling the drums apart, and ending the range there gives the bands
        // below it finer steps (about 6 % narrower than over 20 Hz to 20 kHz). Measured with
        // `tamberon-bench quality` over five kits at two bleed levels, this range raised the average SIR
        // gain at focus 2 to 5 by 0.4 dB and the SDR by 0.2 dB against 20 kHz; the other windows, band
        // shapes, interpolations and tom templates tried did no better. With one fixed range the bands
        // mean the same frequencies at every rate (the bin spacing is 43 to 47 Hz at all five rates, so
        // the bands also hold about the same number of bins). The bins above 16 kHz get no weight in
        // the bands and take the last band's value when the basis is mapped back to bins.
        double lowestFrequency = 20.0;
        double highestFrequency = 16000.0;

        // Band m is centred on mel point m + 1 and reaches bandWidth point spacings to either side
        // (1: from point m to point m + 2), rising and falling as a triangle or a raised cosine.
        BandShape bandShape = BandShape::triangle;
        double bandWidth = 1.0;

        // The fractional band index of a bin: linear in mel between the bands' nominal centres, or
        // between their centroids (the weighted mean mel of the bins each band actually holds).
        Interpolation interpolation = Interpolation::centre;

        // The tom templates: fundamental after the pitch has settled (Hz), time constant of the body (s),
        // how far above the rest pitch the hit starts (it settles with a 40 ms time constant), the
        // partials above the fundamental and the level of the attack noise.
        double tomPitch[3] = { 196.0, 131.0, 87.0 };
        double tomDecay[3] = { 0.075, 0.090, 0.110 };
        double tomGlide = 0.12;
        std::vector<Partial> tomPartials { { 1.59, 0.35, 0.6 } };
        double tomNoise = 1.5;
    };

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

    /** The zeroth-order modified Bessel function of the first kind, by its power series. */
    double besselI0 (double x)
    {
        double sum = 1.0, term = 1.0;

        for (int k = 1; k < 200 && term > 1.0e-17 * sum; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }

        return sum;
    }

    /** The window of N samples. With a hop of N / 4 its squares at the four overlapping positions add up
        to 2: sin (pi (n + 0.5) / N) squared is a Hann window, whose shifts by N / 2 add up to 1; a Hann
        window squared adds up to 3/2 over four shifts; a Kaiser-Bessel-derived window's squares add up to
        1 over shifts by N / 2 by construction. */
    std::vector<float> makeWindow (const DataSettings& settings, int n)
    {
        std::vector<float> w ((size_t) n);

        switch (settings.window)
        {
            case DataSettings::Window::sine:
                for (int i = 0; i < n; ++i)
                    w[(size_t) i] = (float) std::sin (pi * (i + 0.5) / n);
                break;

            case DataSettings::Window::hann:
                for (int i = 0; i < n; ++i)
                    w[(size_t) i] = (float) (std::sqrt (4.0 / 3.0) * std::pow (std::sin (pi * (i + 0.5) / n), 2.0));
                break;

            case DataSettings::Window::kbd:
            {
                // The cumulative sums of a Kaiser window of N / 2 + 1 points, square-rooted.
                const int half = n / 2;
                std::vector<double> kaiser ((size_t) half + 1), cumulative ((size_t) half + 2, 0.0);

                for (int i = 0; i <= half; ++i)
                {
                    const double r = 2.0 * i / half - 1.0;
                    kaiser[(size_t) i] = besselI0 (pi * settings.kbdAlpha * std::sqrt (std::max (0.0, 1.0 - r * r)));
                    cumulative[(size_t) i + 1] = cumulative[(size_t) i] + kaiser[(size_t) i];
                }

                const double total = cumulative[(size_t) half + 1];

                for (int i = 0; i < half; ++i)
                {
                    const auto value = (float) std::sqrt (cumulative[(size_t) i + 1] / total);
                    w[(size_t) i] = value;
                    w[(size_t) (n - 1 - i)] = value;
                }
                break;
            }
        }

        return w;
    }

    /** Band edges and centres, equally spaced in mel: band m rises from point m to point m + 1 and falls to m + 2. */
    std::vector<double> melPoints (const DataSettings& settings)
    {
        std::vector<double> points (numMelBands + 2);
        const double low = hzToMel (settings.lowestFrequency), high = hzToMel (settings.highestFrequency);

        for (size_t i = 0; i < points.size(); ++i)
            points[i] = low + (high - low) * (double) i / (double) (numMelBands + 1);

        return points;
    }

    /** 80 bands over the bins (triangles or raised cosines in mel), each normalised to a sum of 1. */
    std::vector<float> makeMelFilterBank (const DataSettings& settings, int rate, int frameSize)
    {
        const int numBins = frameSize / 2 + 1;
        const auto points = melPoints (settings);
        const double spacing = points[1] - points[0];
        std::vector<float> bank ((size_t) (numMelBands * numBins), 0.0f);

        for (int m = 0; m < numMelBands; ++m)
        {
            const double centre = points[(size_t) m + 1];
            const double lower = settings.bandWidth == 1.0 ? points[(size_t) m] : centre - settings.bandWidth * spacing;
            const double upper = settings.bandWidth == 1.0 ? points[(size_t) m + 2] : centre + settings.bandWidth * spacing;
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

                if (settings.bandShape == DataSettings::BandShape::cosine)
                    w = 0.5 - 0.5 * std::cos (pi * w);

                weights[(size_t) b] = w;
                sum += w;
            }

            if (sum <= 0.0)
            {
                // A band narrower than the bin spacing: its nearest bin stands for it.
                const double centreHz = melToHz (centre);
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
    std::vector<float> makeInterpolationPositions (const DataSettings& settings, int rate, int frameSize)
    {
        const int numBins = frameSize / 2 + 1;
        const auto points = melPoints (settings);
        const double firstCentre = points[1], spacing = points[2] - points[1];
        const float highest = std::nextafter ((float) (numMelBands - 1), 0.0f);
        std::vector<float> positions ((size_t) numBins);

        // The centroids in mel of the bands, made non-decreasing (two bands on the same bin share it).
        std::vector<double> centroids;

        if (settings.interpolation == DataSettings::Interpolation::centroid)
        {
            const auto bank = makeMelFilterBank (settings, rate, frameSize);

            for (int m = 0; m < numMelBands; ++m)
            {
                double sum = 0.0, weighted = 0.0;
                for (int b = 0; b < numBins; ++b)
                {
                    const double w = bank[(size_t) (m + numMelBands * b)];
                    sum += w;
                    weighted += w * hzToMel ((double) b * rate / frameSize);
                }

                centroids.push_back (std::max (sum > 0.0 ? weighted / sum : points[(size_t) m + 1],
                                               centroids.empty() ? -1.0e9 : centroids.back()));
            }
        }

        for (int b = 0; b < numBins; ++b)
        {
            const double mel = hzToMel ((double) b * rate / frameSize);
            double p = (mel - firstCentre) / spacing;

            if (! centroids.empty())
            {
                // Linear between the two centroids around the bin, the last of equal ones taken.
                const auto above = std::upper_bound (centroids.begin(), centroids.end(), mel);
                const int k = (int) (above - centroids.begin()) - 1;

                if (k < 0)
                    p = 0.0;
                else if (k >= numMelBands - 1)
                    p = numMelBands - 1;
                else
                    p = k + (mel - centroids[(size_t) k]) / (centroids[(size_t) k + 1] - centroids[(size_t) k]);
            }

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
        std::uint32_t seed;
    };

    constexpr Tom toms[] = { { "Htom", 0x1234567u }, { "Ltom", 0x2345678u }, { "Floor", 0x3456789u } };

    /** A tom hit: a fundamental that falls by the glide (about 12 %) to its rest pitch and weaker partials
        above it, all decaying exponentially, over a short low-passed noise burst, faded out to zero at the
        end. Normalised to a peak of 0.9. */
    std::vector<float> makeTomTemplate (const DataSettings& settings, int which, int rate, int length)
    {
        const auto& tom = toms[which];
        const double fundamental = settings.tomPitch[which], decay = settings.tomDecay[which];
        std::vector<double> x ((size_t) length);
        Noise noise (tom.seed);
        double phase1 = 0.0, lowPassed = 0.0;
        std::vector<double> phases (settings.tomPartials.size(), 0.0);
        const double noiseCoefficient = std::exp (-2.0 * pi * 4000.0 / rate);

        for (int n = 0; n < length; ++n)
        {
            const double t = (double) n / rate;
            const double f1 = fundamental * (1.0 + settings.tomGlide * std::exp (-t / 0.04));

            double body = std::exp (-t / decay) * std::sin (phase1);
            for (size_t k = 0; k < phases.size(); ++k)
            {
                const auto& partial = settings.tomPartials[k];
                body += partial.level * std::exp (-t / (partial.decay * decay)) * std::sin (phases[k]);
                phases[k] += 2.0 * pi * partial.ratio * f1 / rate;
            }

            lowPassed = (1.0 - noiseCoefficient) * noise.next() + noiseCoefficient * lowPassed;
            const double attack = settings.tomNoise * std::exp (-t / 0.006) * lowPassed;

            x[(size_t) n] = body + attack;
            phase1 += 2.0 * pi * f1 / rate;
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

    bool writeAll (const DataSettings& settings, const juce::File& bundle, juce::Array<juce::File>& written)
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
            write ("resources02/sinebell_" + juce::String (n) + "_" + juce::String (n / 4) + ".dat", makeWindow (settings, n));

        for (auto& r : rates)
        {
            const juce::String tail = juce::String (r.rate) + "_" + juce::String (r.frameSize) + ".dat";
            write ("resources03/melFilterBank_" + tail, makeMelFilterBank (settings, r.rate, r.frameSize));
            write ("resources03/interpVector_" + tail, makeInterpolationPositions (settings, r.rate, r.frameSize));

            for (int which = 0; which < 3; ++which)
                write ("resources01/" + juce::String (toms[which].prefix) + "_" + juce::String (r.rate) + ".dat",
                       makeTomTemplate (settings, which, r.rate, r.templateLength));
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

namespace
{
    /** Reads "A,B,C" into three positive numbers. */
    bool parseThree (const juce::String& text, double (&values)[3])
    {
        const auto parts = juce::StringArray::fromTokens (text, ",", "");
        if (parts.size() != 3)
            return false;

        for (int i = 0; i < 3; ++i)
        {
            values[i] = parts[i].getDoubleValue();
            if (! (values[i] > 0.0))
                return false;
        }

        return true;
    }

    /** Reads the options before the bundle folder; false (with a message) on anything it does not know. */
    bool parseOptions (const juce::StringArray& args, DataSettings& settings, bool& encipher)
    {
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& name = args[i];

            if (name == "--encipher")
            {
                encipher = true;
                continue;
            }

            if (i + 1 >= args.size())
                return false;

            const auto value = args[++i];
            bool ok = true;

            if (name == "--window")
            {
                if (value == "sine")
                    settings.window = DataSettings::Window::sine;
                else if (value == "hann")
                    settings.window = DataSettings::Window::hann;
                else if (value.startsWith ("kbd:"))
                {
                    settings.window = DataSettings::Window::kbd;
                    settings.kbdAlpha = value.fromFirstOccurrenceOf (":", false, false).getDoubleValue();
                    ok = settings.kbdAlpha > 0.0 && settings.kbdAlpha <= 20.0;
                }
                else
                    ok = false;
            }
            else if (name == "--mel-range")
            {
                settings.lowestFrequency = value.upToFirstOccurrenceOf (":", false, false).getDoubleValue();
                settings.highestFrequency = value.fromFirstOccurrenceOf (":", false, false).getDoubleValue();
                ok = settings.lowestFrequency >= 0.0 && settings.highestFrequency > settings.lowestFrequency + 100.0
                     && settings.highestFrequency <= 96000.0;
            }
            else if (name == "--band-shape")
            {
                ok = value == "triangle" || value == "cosine";
                settings.bandShape = value == "cosine" ? DataSettings::BandShape::cosine : DataSettings::BandShape::triangle;
            }
            else if (name == "--band-width")
            {
                settings.bandWidth = value.getDoubleValue();
                ok = settings.bandWidth >= 0.5 && settings.bandWidth <= 8.0;
            }
            else if (name == "--interpolation")
            {
                ok = value == "centre" || value == "centroid";
                settings.interpolation = value == "centroid" ? DataSettings::Interpolation::centroid
                                                             : DataSettings::Interpolation::centre;
            }
            else if (name == "--tom-pitch")
                ok = parseThree (value, settings.tomPitch);
            else if (name == "--tom-decay")
                ok = parseThree (value, settings.tomDecay);
            else if (name == "--tom-glide")
            {
                settings.tomGlide = value.getDoubleValue();
                ok = settings.tomGlide >= 0.0 && settings.tomGlide <= 1.0;
            }
            else if (name == "--tom-noise")
            {
                settings.tomNoise = value.getDoubleValue();
                ok = settings.tomNoise >= 0.0 && settings.tomNoise <= 10.0;
            }
            else if (name == "--tom-partials")
            {
                settings.tomPartials.clear();

                for (auto& part : juce::StringArray::fromTokens (value, ",", ""))
                {
                    const auto fields = juce::StringArray::fromTokens (part, ":", "");
                    if (fields.size() != 3)
                    {
                        ok = false;
                        break;
                    }

                    settings.tomPartials.push_back ({ fields[0].getDoubleValue(), fields[1].getDoubleValue(),
                                                      fields[2].getDoubleValue() });
                    const auto& p = settings.tomPartials.back();
                    ok = ok && p.ratio > 0.0 && p.level >= 0.0 && p.decay > 0.0;
                }
            }
            else
                ok = false;

            if (! ok)
            {
                std::cerr << "ResourceGenerator: bad option " << name << " " << value << std::endl;
                return false;
            }
        }

        return true;
    }
}

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String (argv[i]));

    DataSettings settings;
    bool encipher = false;

    if (args.isEmpty() || args[args.size() - 1].startsWith ("--"))
    {
        std::cerr << "usage: ResourceGenerator [--encipher] [OPTIONS] <bundle folder>" << std::endl;
        return 2;
    }

    const auto folder = args[args.size() - 1];
    args.remove (args.size() - 1);

    if (! parseOptions (args, settings, encipher))
        return 2;

    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (folder);

    juce::Array<juce::File> written;

    if (! writeAll (settings, bundle, written))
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
