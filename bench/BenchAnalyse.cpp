// tamberon-bench analyse OUT.tbg KEY=FILE ...
//     Imports the files into a new group in a temporary scratch folder (KEY is a drum type's
//     settings key: kick, snare, hiHat, tomHigh, tomLow, tomFloor, oh, other; a file with two or
//     more channels gives two tracks), sorts and analyses the group, puts the analysed group file at
//     OUT.tbg and prints "stage <name> <seconds>", "iteration_ms", "peak_rss_mb" and "required_mb".
//
// tamberon-bench render FOLDER [SECONDS]
//     Writes that drum groove's tracks as WAV files into FOLDER and prints a KEY=FILE line for each,
//     ready for the analyse subcommand.
#include "BenchAnalyse.h"
#include "BenchEngine.h"

#include "DrumKitRender.h"

#include <cstdio>
#include <cstdlib>

using namespace BenchEngine;

int runAnalyse (const std::vector<std::string>& args)
{
    if (args.size() < 2)
        return fail ("usage: tamberon-bench analyse OUT.tbg KEY=FILE ...");

    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (args[0]));
    TemporaryScratch scratch;
    Engine engine;
    engine.group = std::make_unique<Group> (juce::String(), engine.readAhead, engine.transport);

    if (! engine.group->isGroupConcrete())
        return fail ("cannot create a group file in " + scratch.folder.getFullPathName().toStdString());

    TamberonDictionary::getInstance().resetAbbreviations();
    const auto importStart = juce::Time::getHighResolutionTicks();

    for (size_t i = 1; i < args.size(); ++i)
    {
        const juce::String argument (args[i]);
        DrumType type = DrumType::other;

        if (! argument.contains ("=") || ! DrumTypeNames::fromSettingsKey (argument.upToFirstOccurrenceOf ("=", false, false), type))
            return fail ("expected KEY=FILE with KEY one of kick, snare, hiHat, tomHigh, tomLow, tomFloor, oh, other: " + args[i]);

        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argument.fromFirstOccurrenceOf ("=", false, false));
        std::string error;

        if (! file.existsAsFile())
            return fail ("no such file: " + file.getFullPathName().toStdString());

        if (! importFile (*engine.group, file.getFullPathName(), type, error))
        {
            printWarnings();
            return fail (error);
        }
    }

    std::printf ("stage import %.4f\n",
                 juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - importStart));

    if (const int result = analyse (engine); result != 0)
        return result;

    out.deleteFile();
    if (! juce::File (engine.group->getFilename()).copyFileTo (out))
        return fail ("cannot write " + out.getFullPathName().toStdString());

    return 0;
}

int runRender (const std::vector<std::string>& args)
{
    const double seconds = args.size() >= 2 ? std::atof (args[1].c_str()) : 180.0;
    if (args.empty() || args.size() > 2 || seconds < 1.0 || seconds > 600.0)
        return fail ("usage: tamberon-bench render FOLDER [SECONDS from 1 to 600]");

    const auto kit = DrumKitRender::findKitFolder();
    if (kit == juce::File())
        return fail ("the drum kit of Debian's hydrogen-data package is not installed");

    DrumKitRender::Recording recording;
    juce::String error;
    if (! DrumKitRender::render (kit, seconds, 1, recording, error))
        return fail (error.toStdString());

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    const auto files = DrumKitRender::writeMicrophones (recording, folder);
    if (files.size() != static_cast<int> (recording.microphones.size()))
        return fail ("cannot write into " + folder.getFullPathName().toStdString());

    for (int m = 0; m < files.size(); ++m)
        std::printf ("%s=%s\n", DrumTypeNames::getSettingsKey (recording.microphones[static_cast<size_t> (m)].drumType).toRawUTF8(),
                     files[m].getFullPathName().toRawUTF8());
    return 0;
}
