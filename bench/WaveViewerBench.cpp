// tamberon-waveviewer-bench [REPEATS]
//
// Times the wave viewer's repaint on the calling thread (one core, the software renderer the Linux
// window uses): the 1185 x 144 viewer showing an analysed track (both layers), painted whole into an
// image REPEATS times (default 500) at the widest zoom (the whole group) and at the narrowest (a
// tenth), and the 4-pixel strip that one playhead step repaints. Prints "key value" lines:
//   repaint_widest_mean_ms / _median_ms / _p99_ms     one full repaint, whole group visible
//   repaint_narrowest_mean_ms / _median_ms / _p99_ms  one full repaint, a tenth visible
//   playhead_strip_mean_ms               one repaint clipped to the playhead's old and new place
//   take_group_mean_ms                   setData: rebuilding both peak arrays (off the paint path)
#include "WaveViewerFixture.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    struct Timing
    {
        double mean = 0.0, median = 0.0, p99 = 0.0;
    };

    Timing time (int repeats, const std::function<void()>& work)
    {
        for (int i = 0; i < 10; ++i)   // warm the caches
            work();

        std::vector<double> ms;
        ms.reserve ((size_t) repeats);

        for (int i = 0; i < repeats; ++i)
        {
            const auto start = Clock::now();
            work();
            ms.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
        }

        std::sort (ms.begin(), ms.end());
        Timing t;
        for (double v : ms)
            t.mean += v;
        t.mean /= (double) ms.size();
        t.median = ms[ms.size() / 2];
        t.p99 = ms[std::min (ms.size() - 1, (size_t) ((double) ms.size() * 0.99))];
        return t;
    }

    int run (int repeats)
    {
        WaveViewerFixture::Rig rig ({ WaveViewerFixture::drumTrack (true) });

        if (rig.group == nullptr)
        {
            std::fprintf (stderr, "could not build the test group\n");
            return 1;
        }

        auto& viewer = *rig.viewer;
        juce::Image image (juce::Image::ARGB, viewer.getWidth(), viewer.getHeight(), true);

        const auto repaintAll = [&]
        {
            juce::Graphics g (image);
            viewer.paintEntireComponent (g, false);
        };

        rig.zoom.setValue (0.0, juce::sendNotificationSync);
        const auto widest = time (repeats, repaintAll);

        rig.zoom.setValue ((double) 0.9f, juce::sendNotificationSync);
        rig.viewer->getScrollBar().setCurrentRangeStart (0.45, juce::sendNotificationSync);
        const auto narrowest = time (repeats, repaintAll);

        const auto strip = time (repeats, [&]
        {
            juce::Graphics g (image);
            g.reduceClipRegion (600, 0, 4, viewer.getHeight());
            viewer.paintEntireComponent (g, false);
        });

        const auto take = time (repeats, [&] { viewer.setData (rig.group.get()); });

        std::printf ("repaint_widest_mean_ms %.4f\n", widest.mean);
        std::printf ("repaint_widest_median_ms %.4f\n", widest.median);
        std::printf ("repaint_widest_p99_ms %.4f\n", widest.p99);
        std::printf ("repaint_narrowest_mean_ms %.4f\n", narrowest.mean);
        std::printf ("repaint_narrowest_median_ms %.4f\n", narrowest.median);
        std::printf ("repaint_narrowest_p99_ms %.4f\n", narrowest.p99);
        std::printf ("playhead_strip_mean_ms %.4f\n", strip.mean);
        std::printf ("take_group_mean_ms %.4f\n", take.mean);
        return 0;
    }
}

int main (int argc, char** argv)
{
    int repeats = 500;

    if (argc > 1)
    {
        repeats = std::atoi (argv[1]);

        if (repeats < 1 || repeats > 100000)
        {
            std::fprintf (stderr, "usage: tamberon-waveviewer-bench [REPEATS 1..100000]\n");
            return 1;
        }
    }

    // The scratch group file goes into a temporary data folder, never the user's.
    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("tamberon-waveviewer-bench-" + juce::String (juce::Time::currentTimeMillis()));
    home.createDirectory();
    setenv ("XDG_DATA_HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName().toRawUTF8(), 1);

    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    const int result = run (repeats);
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    home.deleteRecursively();
    return result;
}
