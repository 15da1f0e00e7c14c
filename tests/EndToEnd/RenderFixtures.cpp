// Writes the fixture recordings of the end-to-end test: the kick, snare and hi-hat close microphones
// of a rendered drum groove (each with the other drums' bleed) as mono WAV files.
//
//     tamberon-e2e-fixtures FOLDER [SECONDS]
#include "DrumKitRender.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: tamberon-e2e-fixtures FOLDER [SECONDS]\n");
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const double seconds = argc > 2 ? juce::jlimit (2.0, 60.0, juce::String (argv[2]).getDoubleValue()) : 6.0;

    const auto kit = DrumKitRender::findKitFolder();
    DrumKitRender::Recording recording;
    juce::String error;

    if (kit == juce::File() || ! DrumKitRender::render (kit, seconds, 7, recording, error))
    {
        std::fprintf (stderr, "cannot render the drum kit: %s\n", error.toRawUTF8());
        return 1;
    }

    // Kick, snare and hi-hat only.
    recording.microphones.resize (3);
    recording.signals.resize (3);
    recording.images.resize (3);

    if (! folder.createDirectory() || DrumKitRender::writeMicrophones (recording, folder).size() != 3)
    {
        std::fprintf (stderr, "cannot write the fixtures into %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    return 0;
}
