/*
 * Reads each listed file's header into Tracks on the job's thread, keeping them per listing until
 * takeTracks hands each listing's tracks out once.
 */
#include "Jobs/SourceHeaderJob.h"

SourceHeaderJob::SourceHeaderJob (const juce::StringArray& paths)
{
    for (auto& path : paths)
        sources.push_back ({ path, {}, false });
}

void SourceHeaderJob::run (const TamberonJobContext& context)
{
    for (size_t i = 0; i < sources.size(); ++i)
    {
        // Returning here leaves complete false, so a stopped run is told apart from a finished
        // one.
        if (context.threadShouldExit())
            return;

        auto& source = sources[i];
        auto first = std::make_unique<Track> (source.path, 1, true);
        const int channels = first->getSourceChannels();

        if (channels > 0)
        {
            source.tracks.push_back (std::move (first));

            if (channels >= 2)
                if (auto second = std::make_unique<Track> (source.path, 2, true); second->getSourceChannels() > 0)
                    source.tracks.push_back (std::move (second));
        }

        // With three files the progress goes 1/3, 2/3, 1.
        context.setProgress ((double) (i + 1) / (double) sources.size());
    }

    complete = true;
}

std::vector<std::unique_ptr<Track>> SourceHeaderJob::takeTracks (const juce::String& path)
{
    for (auto& source : sources)
    {
        // The taken flag makes a path listed twice give the second listing's tracks on the second
        // call.
        if (! source.taken && source.path == path)
        {
            source.taken = true;
            return std::move (source.tracks);
        }
    }

    return {};
}
