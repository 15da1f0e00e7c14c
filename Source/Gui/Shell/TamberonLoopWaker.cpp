#include "Shell/TamberonLoopWaker.h"

#include <fcntl.h>
#include <unistd.h>

TamberonLoopWaker::TamberonLoopWaker()
{
    if (::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }

    juce::LinuxEventLoop::registerFdCallback (pipeEnds[0], [] (int fd)
    {
        // Once the stop is posted the byte stays, so that every later look at the loop's inputs
        // finds something to dispatch until the loop has ended.
        auto* manager = juce::MessageManager::getInstanceWithoutCreating();

        if (manager != nullptr && manager->hasStopMessageBeenSent())
            return;

        char bytes[64];
        while (::read (fd, bytes, sizeof (bytes)) > 0) {}
    });
}

TamberonLoopWaker::~TamberonLoopWaker()
{
    if (pipeEnds[0] < 0)
        return;

    juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
    ::close (pipeEnds[0]);
    ::close (pipeEnds[1]);
}

void TamberonLoopWaker::wake() noexcept
{
    if (pipeEnds[1] >= 0)
    {
        const char byte = 0;
        [[maybe_unused]] auto written = ::write (pipeEnds[1], &byte, 1);
    }
}
