// A wave viewer over a small group attached to a transport, as the main component wires them: the zoom
// slider (0 to 0.9) reports to the viewer, the group is the transport's source, prepared at the group's
// rate without resampling. The tracks are drum-like: kick hits every half second with snare bleed
// between them; a processed track's stem 0 is the kick and its residual the bleed.
#pragma once

#include "PlaybackFixtures.h"
#include "Viewer/TamberonWaveViewer.h"

#include <cmath>
#include <memory>
#include <vector>

namespace WaveViewerFixture
{
    constexpr juce::int64 groupLength = 16384 * 20;   // about 7.4 s at 44.1 kHz
    constexpr int viewerWidth = 1185;
    constexpr int viewerHeight = 144;

    inline const juce::Colour processedColour { 218, 232, 236 };
    inline const juce::Colour originalColour { 79, 198, 241 };

    inline float kick (juce::int64 p)
    {
        const double t = (double) (p % 22050);
        return (float) (0.9 * std::exp (-t / 2000.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * t / 44100.0));
    }

    inline float bleed (juce::int64 p)
    {
        const double t = (double) ((p + 11025) % 22050);
        return (float) (0.25 * std::exp (-t / 1500.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * t / 44100.0));
    }

    inline PlaybackFixtures::TrackRecipe drumTrack (bool processed, juce::int64 length = groupLength)
    {
        PlaybackFixtures::TrackRecipe recipe;
        recipe.length = length;
        recipe.processed = processed;
        recipe.original = [] (juce::int64 p) { return kick (p) + bleed (p); };
        recipe.stem = [] (int stem, juce::int64 p)
        {
            switch (stem)
            {
                case 0:  return kick (p);
                case 5:  return bleed (p);
                default: return 0.0f;
            }
        };
        return recipe;
    }

    struct Rig
    {
        explicit Rig (const std::vector<PlaybackFixtures::TrackRecipe>& recipes, bool analysed = true)
        {
            group = PlaybackFixtures::makeGroup (recipes, thread, transport);

            if (group == nullptr)
                return;

            // The processed tracks are shown with the residual removed: their mixed overview is the kick.
            for (int i = 0; i < group->getNumberOfTracks(); ++i)
                if (auto* track = group->getTrackAtIndex (i).get(); track != nullptr && track->isProcessed())
                {
                    track->setKnobs (1.0f, 0.0f, false);
                    track->mixWaveformData();
                }

            group->setGroupHasBeenProcessed (analysed);

            zoom.setRange (0.0, (double) 0.9f);
            zoom.setValue (0.0, juce::dontSendNotification);
            viewer = std::make_unique<TamberonWaveViewer> (transport, zoom, processedColour,
                                                           juce::Colours::transparentBlack, originalColour);
            zoom.addListener (viewer.get());
            viewer->setBounds (0, 0, viewerWidth, viewerHeight);

            transport.setSource (group.get());
            transport.prepareToPlay (512, PlaybackFixtures::sampleRate);
            viewer->setData (group.get());
        }

        ~Rig()
        {
            transport.stop();
            transport.setSource (nullptr);
            viewer.reset();
            group.reset();
        }

        juce::Image paint() const
        {
            juce::Image image (juce::Image::ARGB, viewer->getWidth(), viewer->getHeight(), true);
            juce::Graphics g (image);
            viewer->paintEntireComponent (g, false);
            return image;
        }

        juce::TimeSliceThread thread { "viewer read-ahead" };
        juce::AudioTransportSource transport;
        juce::Slider zoom;
        std::unique_ptr<Group> group;
        std::unique_ptr<TamberonWaveViewer> viewer;
    };
}
