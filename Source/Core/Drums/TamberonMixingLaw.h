#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The focus, fine and bypass law by which a track's seven channels become what the listener hears,
    shared by playback, export and the knob-mixed waveform overview. */
struct TamberonMixingLaw
{
    /** Mixes a track's seven channels (stems 0..5, original in entry 6) into channel 0 of out, from start,
        by the focus, fine and bypass law. Returns the largest magnitude of the mixed span. Allocates nothing. */
    static float mixTamberonBuffers (juce::AudioSampleBuffer* out, juce::AudioSampleBuffer** stems,
                                     juce::AudioSampleBuffer* scratch, juce::int64 start, juce::int64 count,
                                     float focus, float fine, bool bypass);

    /** The gain of stem i (0..5) at a focus value, as the mixing law applies it. */
    static float getStemGain (int stem, float focus);
    /** The share of (original - stem mix) that the fine knob adds back. */
    static float getFineGain (float fine);
    /** Focus clamped to 0..5 and fine to 0..1; NaN reads as 0. */
    static float clampFocus (float focus);
    static float clampFine (float fine);
};
