/*
 * Builds a multi-microphone drum recording from sampled kits and measures how close an estimate
 * comes to one microphone's share of a drum. loadKit or loadHydrogenKit fills a Kit with velocity
 * layers for each source, plus open hi-hat layers, all at one sample rate. render turns a seeded
 * groove into one dry track per drum, then, for each microphone, delays, weights and low-passes
 * each track into an image and sums the images into that microphone's signal. writeMicrophones
 * saves the signals as WAV files, and score compares an estimate against the images of one
 * microphone.
 */
#include "DrumKitRender.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace DrumKitRender
{
namespace
{
    // Indexed by source number and used by loadKit as file stems, so the order must follow the
    // source constants.
    const char* const sampleStems[numSources] = { "Kick", "Snare", "HatClosed", "Tom1", "TomFloor", "Crash", "Ride" };
    // Softest to hardest, matching groove layers 0 to 4; loadKit reads files named stem-layer.wav,
    // such as Kick-Hard.wav.
    const char* const layerNames[] = { "Softest", "Soft", "Med", "Hard", "Hardest" };
    constexpr int numLayers = 5;

    using Layers = std::vector<std::vector<float>>;   // one sample per velocity layer

    /** Reads a sample file, mixing its channels to mono. */
    bool readSample (const juce::File& file, double& rate, std::vector<float>& result)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        // Refuses files over 4,410,000 frames (100 s at 44.1 kHz) or with more than eight
        // channels, which bounds the buffer allocated below.
        if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > 10 * 44100 * 10
            || reader->numChannels < 1 || reader->numChannels > 8)
            return false;

        juce::AudioSampleBuffer buffer (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        rate = reader->sampleRate;
        // Starts from channel 0, adds every other channel, then divides by the channel count,
        // giving the average; a stereo frame of 0.4 and 0.2 becomes 0.3.
        result.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());

        if (buffer.getNumChannels() > 1)
        {
            for (int c = 1; c < buffer.getNumChannels(); ++c)
                for (size_t i = 0; i < result.size(); ++i)
                    result[i] += buffer.getSample (c, static_cast<int> (i));

            for (auto& v : result)
                v /= static_cast<float> (buffer.getNumChannels());
        }

        return true;
    }

    /** Reads one sample of a kit, checking that the kit has one sample rate. */
    bool readKitSample (const juce::File& file, Kit& kit, std::vector<float>& data, juce::String& error)
    {
        double fileRate = 0.0;

        if (! readSample (file, fileRate, data))
        {
            error = "cannot read " + file.getFullPathName();
            return false;
        }

        // Kit() starts with rate 0, so the first file sets the kit's rate; a later 48000 Hz file
        // in a 44100 Hz kit then fails.
        if (kit.sampleRate != 0.0 && fileRate != kit.sampleRate)
        {
            error = "mixed sample rates in the kit";
            return false;
        }

        kit.sampleRate = fileRate;
        return true;
    }

    /** The layer of a kit's n layers that plays the groove's layer (0 to numLayers - 1). */
    size_t layerFor (size_t n, int layer)
    {
        // Spreads groove layers evenly over the kit's layers and rounds to the nearest. With n = 3
        // and layer 3: lround(3 × 2 / 4) = lround(1.5) = 2. With n = 5 each layer maps to itself,
        // and with one layer it is always 0.
        return n <= 1 ? 0 : static_cast<size_t> (std::lround (layer * static_cast<double> (n - 1) / (numLayers - 1)));
    }

    // openHat makes render take the kit's open hi-hat layers instead of the source's own layers.
    struct Hit
    {
        int source;
        double time;      // seconds
        int layer;        // 0..4
        float gain;
        bool openHat;
    };

    /** The groove: 100 bpm in 4/4 on a sixteenth grid. Kick on 1, the "and" of 2 and on 3; snare on 2 and 4
        with a ghost note; closed hi-hat eighths, an open hat at the end of every second bar; a rack-tom and
        floor-tom fill every second bar; a crash every fourth bar; ride quarters in the second half of every
        eight bars. Velocities vary with a seeded generator. */
    std::vector<Hit> makeGroove (double seconds, juce::uint32 seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> jitter (0.0f, 1.0f);
        // One sixteenth at 100 bpm is 0.15 s, so a 16-step bar lasts 2.4 s.
        const double step = 60.0 / 100.0 / 4.0;
        std::vector<Hit> hits;

        auto add = [&] (int source, double time, int baseLayer, bool open = false)
        {
            // Each hit draws three values in a fixed order: it drops a layer with chance 0.3,
            // independently rises a layer with chance 0.2, then takes a gain of 0.75 to 1.0. The
            // same seed therefore gives the same groove, but any added or reordered call to add
            // shifts every hit after it.
            const int layer = juce::jlimit (0, numLayers - 1, baseLayer + (jitter (random) < 0.3f ? -1 : 0)
                                                                  + (jitter (random) < 0.2f ? 1 : 0));
            hits.push_back ({ source, time, layer, 0.75f + 0.25f * jitter (random), open });
        };

        // Truncates, so ten seconds gives 66 steps (66.67 rounded down), and the last partial step
        // is dropped.
        const int numSteps = static_cast<int> (seconds / step);

        for (int s = 0; s < numSteps; ++s)
        {
            const int bar = s / 16, pos = s % 16;
            const double t = s * step;
            const bool fillBar = bar % 2 == 1;

            // Kick on steps 0, 7 and 8 of every bar, plus step 10 when bar % 4 == 2.
            if (pos == 0 || pos == 7 || pos == 8 || (pos == 10 && bar % 4 == 2))
                add (kickDrum, t, 3);

            if (pos == 4 || (pos == 12 && ! fillBar))
                add (snareDrum, t, 3);
            if (pos == 14 && ! fillBar)
                add (snareDrum, t, 0);   // ghost note

            // Hi-hat on even steps, except the last four steps of fill bars where the toms play.
            // Quarter-note steps use layer 3 and the rest layer 2; step 14 of even bars is an open
            // hat.
            if (pos % 2 == 0 && ! (fillBar && pos >= 12))
                add (hiHatCymbal, t, pos % 4 == 0 ? 3 : 2, pos == 14 && bar % 2 == 0);

            if (fillBar && (pos == 12 || pos == 13))
                add (rackTom, t, 3);
            if (fillBar && (pos == 14 || pos == 15))
                add (floorTom, t, 3);

            if (pos == 0 && bar % 4 == 0)
                add (crashCymbal, t, 3);
            // Ride on quarter steps only in bars 4 to 7 of each eight-bar cycle.
            if (pos % 4 == 0 && bar % 8 >= 4)
                add (rideCymbal, t, 2);
        }

        return hits;
    }

    void delayAndFilter (const std::vector<float>& dry, float gainDb, float delayMs, float lowPassHz,
                         double rate, std::vector<float>& out)
    {
        const size_t length = dry.size();
        out.assign (length, 0.0f);
        // The delay in whole samples: 1.5 ms at 44100 Hz is lround(66.15) = 66.
        const auto delay = static_cast<size_t> (std::lround (delayMs * 0.001 * rate));
        const float gain = juce::Decibels::decibelsToGain (gainDb, -200.0f);
        // One-pole low-pass coefficient. At 5000 Hz and 44100 Hz, a = 1 − exp(−0.712) ≈ 0.51. A
        // lowPassHz of 0 gives a = 1, so y copies the input unfiltered.
        const float a = lowPassHz > 0.0f ? static_cast<float> (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * lowPassHz / rate))
                                         : 1.0f;
        float y = 0.0f;

        // The first delay samples stay zero and the delayed tail past the end is dropped; a delay
        // at or above the length leaves out silent.
        for (size_t i = delay; i < length; ++i)
        {
            y += a * (dry[i - delay] - y);
            out[i] = gain * y;
        }
    }
}

// Any index outside 0 to numSources − 1 gives "?".
juce::String getSourceName (int source)
{
    static const char* const names[numSources] = { "kick", "snare", "hi-hat", "rack tom", "floor tom", "crash", "ride" };
    return juce::isPositiveAndBelow (source, static_cast<int> (numSources)) ? names[source] : "?";
}

// Each entry holds a name, a drum type and its own source (−1 for the overheads), then a gain in
// dB, a delay in ms and a low-pass in Hz for each source, in the column order above. The own
// source has 0 in all three, so it is unattenuated, undelayed and unfiltered.
const std::vector<Microphone>& kitMicrophones()
{
    //                         kick   snare  hi-hat rack   floor  crash  ride
    static const std::vector<Microphone> microphones {
        { "Kick In", DrumType::kick, kickDrum,
          { 0, -18, -26, -20, -20, -30, -30 }, { 0, 1.5f, 2.0f, 1.2f, 1.5f, 3.0f, 3.0f },
          { 0, 5000, 4000, 5000, 5000, 4000, 4000 } },
        { "Snare Top", DrumType::snare, snareDrum,
          { -16, 0, -12, -14, -16, -22, -24 }, { 1.2f, 0, 0.8f, 1.0f, 1.2f, 2.5f, 2.5f },
          { 6000, 0, 8000, 6000, 6000, 6000, 6000 } },
        { "HiHat", DrumType::hiHat, hiHatCymbal,
          { -22, -10, 0, -18, -22, -18, -24 }, { 1.8f, 0.8f, 0, 1.5f, 2.0f, 2.0f, 2.5f },
          { 6000, 8000, 0, 6000, 6000, 8000, 8000 } },
        { "Tom 3", DrumType::tomHigh, rackTom,
          { -18, -10, -18, 0, -14, -16, -20 }, { 1.5f, 0.9f, 1.2f, 0, 1.2f, 1.8f, 2.0f },
          { 5000, 7000, 7000, 0, 6000, 7000, 7000 } },
        { "Floor", DrumType::tomFloor, floorTom,
          { -16, -12, -22, -14, 0, -20, -14 }, { 1.4f, 1.1f, 1.8f, 1.2f, 0, 2.2f, 1.5f },
          { 5000, 7000, 6000, 6000, 0, 6000, 7000 } },
        { "OH L", DrumType::overhead, -1,
          { -12, -6, -6, -8, -10, 0, -6 }, { 4.0f, 3.5f, 3.0f, 3.5f, 4.0f, 3.0f, 4.5f },
          { 0, 0, 0, 0, 0, 0, 0 } },
        { "OH R", DrumType::overhead, -1,
          { -12, -6, -10, -8, -6, -4, -2 }, { 4.2f, 3.7f, 4.2f, 3.6f, 3.2f, 3.8f, 3.0f },
          { 0, 0, 0, 0, 0, 0, 0 } },
    };
    return microphones;
}

juce::File findKitFolder()
{
    // A fixed system path; the folder counts as present only when Kick-Hard.wav is in it,
    // otherwise the empty File() is returned.
    const juce::File folder ("/usr/share/hydrogen/data/drumkits/GMRockKit");
    return folder.getChildFile ("Kick-Hard.wav").existsAsFile() ? folder : juce::File();
}

bool loadKit (const juce::File& kitFolder, Kit& kit, juce::String& error)
{
    // The reset zeroes sampleRate, so readKitSample takes the rate from this kit's first file.
    kit = Kit();
    kit.name = kitFolder.getFileName();
    kit.layers.resize (numSources);

    // Every velocity layer of every drum, plus the open hi-hat.
    for (int source = 0; source < numSources; ++source)
    {
        for (int layer = 0; layer < numLayers; ++layer)
        {
            // The hi-hat loads two files per layer: the closed one into its layers and HatOpen
            // into openHat, giving five of each. Any failure returns at once and leaves the kit
            // partly filled.
            for (int variant = 0; variant < (source == hiHatCymbal ? 2 : 1); ++variant)
            {
                const juce::String stem = variant == 0 ? sampleStems[source] : "HatOpen";
                std::vector<float> data;

                if (! readKitSample (kitFolder.getChildFile (stem + "-" + layerNames[layer] + ".wav"), kit, data, error))
                    return false;

                (variant == 0 ? kit.layers[static_cast<size_t> (source)] : kit.openHat).push_back (std::move (data));
            }
        }
    }

    return true;
}

juce::File kitsFolder()
{
    return juce::File ("/usr/share/hydrogen/data/drumkits");
}

const std::vector<KitDescription>& hydrogenKits()
{
    //                                  kick  snare  hi-hat  rack tom  floor tom  crash  ride; open hi-hat
    static const std::vector<KitDescription> kits {
        { "ColomboAcousticDrumkit",
          { "BassDrum", "Snare Rock", "Closed HH", "Tom Hi", "Tom Low", "crash16inch", "ride-crash20inch" },
          "Open HH" },
        { "BJA_Pacific",
          { "BassDrum", "Snare", "Hi Hat Closed", "Tom", "Floor Tom", "Crash Left", "Ride" },
          "Hi Hat Opened" },
        { "Millo_MultiLayered3",
          { "Kick", "Snare Rock", "Closed HH", "Tom Hi", "Tom Low", "Crash", "Ride Jazz" },
          "Open HH" },
        { "ForzeeStereo",
          { "Kick", "Snare (", "Hi-Hat Closed", "Tom High", "Tom Low", "Crash (", "Ride (" },
          "Hi-Hat Open" },
    };
    return kits;
}

bool loadHydrogenKit (const juce::File& folder, const KitDescription& description, Kit& kit, juce::String& error)
{
    kit = Kit();
    kit.name = folder.getFileName();
    kit.layers.resize (numSources);

    // A missing or unparsable drumkit.xml gives a null xml, which is reported below as having no
    // instrument list.
    const auto xml = juce::parseXML (folder.getChildFile ("drumkit.xml"));
    auto* instruments = xml != nullptr ? xml->getChildByName ("instrumentList") : nullptr;

    if (instruments == nullptr)
    {
        error = "no instrument list in " + folder.getChildFile ("drumkit.xml").getFullPathName();
        return false;
    }

    // The instrument of that name, or else the first whose name starts with it.
    auto findInstrument = [&] (const juce::String& name) -> juce::XmlElement*
    {
        // The exact pass runs over every instrument before the prefix pass, so an exact match wins
        // even over an earlier prefix match. Names such as "Snare (" are found only by prefix.
        for (bool exact : { true, false })
            for (auto* instrument : instruments->getChildWithTagNameIterator ("instrument"))
            {
                const auto text = instrument->getChildElementAllSubText ("name", {}).trim();
                if (exact ? text == name : text.startsWith (name))
                    return instrument;
            }

        return nullptr;
    };

    // The instrument's layers, softest first, levelled.
    auto readInstrument = [&] (const juce::String& name, float level, std::vector<std::vector<float>>& layers)
    {
        if (auto* instrument = findInstrument (name))
        {

            // Pairs each layer's min velocity (0 when absent) with its file. An instrument with no
            // layer elements but its own filename gives a single layer.
            std::vector<std::pair<double, juce::String>> files;
            for (auto* layer : instrument->getChildWithTagNameIterator ("layer"))
                files.emplace_back (layer->getChildElementAllSubText ("min", "0").getDoubleValue(),
                                    layer->getChildElementAllSubText ("filename", {}).trim());
            if (files.empty() && instrument->getChildByName ("filename") != nullptr)
                files.emplace_back (0.0, instrument->getChildElementAllSubText ("filename", {}).trim());

            // Stable, so layers with equal min keep their file order.
            std::stable_sort (files.begin(), files.end(),
                              [] (const auto& a, const auto& b) { return a.first < b.first; });

            float peak = 0.0f;
            for (auto& file : files)
            {
                std::vector<float> data;
                // Empty names and names containing ".." are refused. readKitSample sets its own
                // message on failure, so the generic one is written only when error is still
                // empty.
                if (file.second.isEmpty() || file.second.contains ("..")
                    || ! readKitSample (folder.getChildFile (file.second), kit, data, error))
                {
                    if (error.isEmpty())
                        error = "a layer of " + name + " has no usable file name";
                    return false;
                }

                for (auto v : data)
                    peak = std::max (peak, std::abs (v));
                layers.push_back (std::move (data));
            }

            // The peak spans all layers of the instrument. Dividing by it scales the loudest layer
            // to level while keeping the softer layers in proportion; cymbals use −3 dB, about
            // 0.708.
            if (layers.empty() || peak <= 0.0f)
            {
                error = name + " in " + folder.getFullPathName() + " has no sound";
                return false;
            }

            for (auto& layer : layers)
                for (auto& v : layer)
                    v *= level / peak;

            return true;
        }

        error = "no instrument " + name + " in " + folder.getFullPathName();
        return false;
    };

    const float drumLevel = 1.0f, cymbalLevel = juce::Decibels::decibelsToGain (-3.0f);

    for (int source = 0; source < numSources; ++source)
    {
        const bool cymbal = source == hiHatCymbal || source == crashCymbal || source == rideCymbal;
        if (! readInstrument (description.instruments[source], cymbal ? cymbalLevel : drumLevel,
                              kit.layers[static_cast<size_t> (source)]))
            return false;
    }

    // The open hi-hat is read last and levelled like the cymbals.
    return readInstrument (description.openHat, cymbalLevel, kit.openHat);
}

bool render (const juce::File& kitFolder, double seconds, juce::uint32 seed, Recording& result, juce::String& error)
{
    Kit kit;
    result = Recording();
    // Uses the kit's own bleed gains (no averageBleedDb); result is cleared even when loading
    // fails.
    return loadKit (kitFolder, kit, error) && render (kit, seconds, seed, std::nullopt, result, error);
}

bool render (const Kit& kit, double seconds, juce::uint32 seed, std::optional<float> averageBleedDb,
             Recording& result, juce::String& error)
{
    result = Recording();
    result.microphones = kitMicrophones();

    if (kit.layers.size() != numSources || kit.openHat.empty() || kit.sampleRate <= 0.0
        || std::any_of (kit.layers.begin(), kit.layers.end(), [] (const auto& l) { return l.empty(); }))
    {
        error = "the kit " + kit.name + " lacks a drum";
        return false;
    }

    // Shifts each close microphone's bleed gains so their mean equals averageBleedDb while keeping
    // their differences. For Kick In the bleeds sum to −144 over six sources, a mean of −24, so a
    // target of −30 moves each by −6. The overheads have no own source and are skipped.
    if (averageBleedDb.has_value())
    {
        for (auto& mic : result.microphones)
        {
            if (mic.ownSource < 0)
                continue;

            float mean = 0.0f;
            for (int source = 0; source < numSources; ++source)
                if (source != mic.ownSource)
                    mean += mic.gainDb[source] / (numSources - 1);

            for (int source = 0; source < numSources; ++source)
                if (source != mic.ownSource)
                    mic.gainDb[source] += *averageBleedDb - mean;
        }
    }

    const double rate = kit.sampleRate;
    result.sampleRate = rate;
    // Truncated to whole samples.
    const auto length = static_cast<size_t> (seconds * rate);

    // The dry signal of each drum.
    std::vector<std::vector<float>> dry (numSources, std::vector<float> (length, 0.0f));

    for (auto& hit : makeGroove (seconds, seed))
    {
        const auto& layers = hit.openHat ? kit.openHat : kit.layers[static_cast<size_t> (hit.source)];
        const auto& sample = layers[layerFor (layers.size(), hit.layer)];
        auto& target = dry[static_cast<size_t> (hit.source)];
        // makeGroove emits hits in time order, which the hi-hat choke relies on: zeroing from this
        // start to the end removes only the tails of earlier hits. A start past the end adds
        // nothing.
        const auto start = static_cast<size_t> (hit.time * rate);

        // a hi-hat hit chokes the ringing of the one before it
        if (hit.source == hiHatCymbal)
            std::fill (target.begin() + static_cast<std::ptrdiff_t> (std::min (start, length)), target.end(), 0.0f);

        for (size_t i = 0; i < sample.size() && start + i < length; ++i)
            target[start + i] += hit.gain * sample[i];
    }

    for (auto& mic : result.microphones)
    {
        // images[source] is that drum as this microphone hears it; signal is their sum.
        std::vector<std::vector<float>> images (numSources);
        std::vector<float> signal (length, 0.0f);

        for (int source = 0; source < numSources; ++source)
        {
            auto& image = images[static_cast<size_t> (source)];
            delayAndFilter (dry[static_cast<size_t> (source)], mic.gainDb[source], mic.delayMs[source],
                            mic.lowPassHz[source], rate, image);

            for (size_t i = 0; i < length; ++i)
                signal[i] += image[i];
        }

        // Each microphone is levelled to a peak of 0.7; its images scale with it.
        float peak = 0.0f;
        for (auto v : signal)
            peak = std::max (peak, std::abs (v));

        // A silent microphone keeps scale 1. Scaling the images by the same factor keeps signal
        // equal to the sum of its images.
        const float scale = peak > 0.0f ? 0.7f / peak : 1.0f;
        for (auto& v : signal)
            v *= scale;
        for (auto& image : images)
            for (auto& v : image)
                v *= scale;

        // signals and images are indexed like microphones.
        result.signals.push_back (std::move (signal));
        result.images.push_back (std::move (images));
    }

    return true;
}

juce::Array<juce::File> writeMicrophones (const Recording& recording, const juce::File& folder)
{
    juce::Array<juce::File> files;
    // Each file is deleted first so no stale data remains. Any failure returns an empty array,
    // leaving files written so far on disk.
    folder.createDirectory();
    juce::WavAudioFormat wav;

    for (size_t m = 0; m < recording.microphones.size(); ++m)
    {
        const auto file = folder.getChildFile (recording.microphones[m].name + ".wav");
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());

        if (stream == nullptr)
            return {};

        // Mono, 24-bit. The writer flushes and closes the file when it goes out of scope at the
        // end of each pass.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), recording.sampleRate, 1, 24, {}, 0));
        if (writer == nullptr)
            return {};

        stream.release();   // the writer owns it now
        const float* channels[] = { recording.signals[m].data() };
        writer->writeFromFloatArrays (channels, 1, static_cast<int> (recording.signals[m].size()));
        files.add (file);
    }

    return files;
}

// estimate must hold length samples and every image at least as many; target indexes images.
Score score (const float* estimate, const std::vector<std::vector<float>>& images, int target, juce::int64 length)
{
    const auto n = images.size();
    // gram holds the inner products of every pair of images, and b the inner product of each image
    // with the estimate. These are the normal equations of projecting the estimate onto the
    // images.
    std::vector<double> gram (n * n, 0.0), b (n, 0.0);

    for (size_t i = 0; i < n; ++i)
    {
        for (juce::int64 t = 0; t < length; ++t)
            b[i] += static_cast<double> (images[i][static_cast<size_t> (t)]) * estimate[t];

        for (size_t j = i; j < n; ++j)
        {
            double sum = 0.0;
            for (juce::int64 t = 0; t < length; ++t)
                sum += static_cast<double> (images[i][static_cast<size_t> (t)]) * images[j][static_cast<size_t> (t)];
            gram[i * n + j] = gram[j * n + i] = sum;
        }
    }

    // Least squares over all images (Gaussian elimination with partial pivoting, lightly regularised
    // so that silent sources do not make the system singular).
    double trace = 0.0;
    for (size_t i = 0; i < n; ++i)
        trace += gram[i * n + i];
    std::vector<double> a (gram), c (b);
    // Adds 1e-12 of the trace to the diagonal, plus 1e-30 in case every image is silent.
    for (size_t i = 0; i < n; ++i)
        a[i * n + i] += 1.0e-12 * trace + 1.0e-30;

    // Forward elimination with row swaps to the largest pivot; the swaps are applied to c as well.
    for (size_t col = 0; col < n; ++col)
    {
        size_t pivot = col;
        for (size_t r = col + 1; r < n; ++r)
            if (std::abs (a[r * n + col]) > std::abs (a[pivot * n + col]))
                pivot = r;
        for (size_t k = 0; k < n; ++k)
            std::swap (a[col * n + k], a[pivot * n + k]);
        std::swap (c[col], c[pivot]);

        for (size_t r = col + 1; r < n; ++r)
        {
            const double f = a[r * n + col] / a[col * n + col];
            for (size_t k = col; k < n; ++k)
                a[r * n + k] -= f * a[col * n + k];
            c[r] -= f * c[col];
        }
    }
    std::vector<double> coefficients (n, 0.0);
    // Back substitution gives the least-squares weights of the images that best rebuild the
    // estimate.
    for (size_t i = n; i-- > 0;)
    {
        double sum = c[i];
        for (size_t k = i + 1; k < n; ++k)
            sum -= a[i * n + k] * coefficients[k];
        coefficients[i] = sum / a[i * n + i];
    }

    const auto t0 = static_cast<size_t> (target);
    // The estimate projected onto the target image alone; a silent target gives 0.
    const double targetScale = gram[t0 * n + t0] > 0.0 ? b[t0] / gram[t0 * n + t0] : 0.0;
    double targetEnergy = 0.0, interferenceEnergy = 0.0, distortionEnergy = 0.0;

    for (juce::int64 t = 0; t < length; ++t)
    {
        const auto i = static_cast<size_t> (t);
        double projected = 0.0;
        for (size_t k = 0; k < n; ++k)
            projected += coefficients[k] * images[k][i];

        const double targetPart = targetScale * images[t0][i];
        targetEnergy += targetPart * targetPart;
        // Interference is the part of the projection onto all images that the target part does not
        // explain. Distortion is everything in the estimate apart from the target part.
        interferenceEnergy += (projected - targetPart) * (projected - targetPart);
        distortionEnergy += (estimate[t] - targetPart) * (estimate[t] - targetPart);
    }

    // The 1e-30 terms keep zero energies finite: an estimate equal to the target image has zero
    // distortion and a very large first figure. The first figure is target against distortion, the
    // second target against interference.
    auto db = [] (double num, double den) { return 10.0 * std::log10 ((num + 1.0e-30) / (den + 1.0e-30)); };
    return { db (targetEnergy, distortionEnergy), db (targetEnergy, interferenceEnergy) };
}
}
