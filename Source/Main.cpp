// The program's entry point.
#include "Shell/TamberonApplication.h"
#include "Util/TamberonPaths.h"

#include <cstdio>

namespace
{
    struct StartUpLine
    {
        StartUpLine()
        {
            std::fputs ("Go for the eyes bou!\n", stdout);
            std::fflush (stdout);
        }
    };

    const StartUpLine startUpLine;
}

JUCE_CREATE_APPLICATION_DEFINE (TamberonApplication)

int main (int argc, char* argv[])
{
    // The framework decodes its arguments without a size (it joins them for initialise()), which
    // reads past the end of a name whose bytes are not UTF-8. The program reads them itself
    // (TamberonPaths::getCommandLineArguments); the framework gets an ASCII name of the program
    // alone, an absolute one, so that nothing resolves it against the working folder either. The
    // environment and the working folder are kept as they came in the same way, before the
    // framework reads any of them.
    TamberonPaths::setCommandLineArguments (argc, argv);
    TamberonPaths::keepEnvironment();
    TamberonPaths::keepWorkingFolder();
    const char* programOnly[] = { "/proc/self/exe", nullptr };

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (1, programOnly);
}
