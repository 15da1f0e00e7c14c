// The program's entry point.
#include "Shell/TamberonApplication.h"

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

START_JUCE_APPLICATION (TamberonApplication)
