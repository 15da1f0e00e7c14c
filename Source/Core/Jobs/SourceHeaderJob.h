#pragma once

#include "Jobs/TamberonJob.h"
#include "Model/Track.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

/** Reads the headers of the audio files about to be staged for an import, so that the message thread
    never reads one: for each file a Track of its first channel and, when the file has two channels or
    more, a Track of its second (Track's own header read, through the bounded path). A file whose header
    does not read gets no tracks; its warning is registered as the header read registers it. The job
    stops between files when its context asks it to. */
class SourceHeaderJob : public TamberonJob
{
public:
    explicit SourceHeaderJob (const juce::StringArray& paths);

    void run (const TamberonJobContext& context) override;

    /** True once run() has read every file (false while it runs, or when it was stopped early). */
    bool isComplete() const noexcept    { return complete; }

    /** The tracks read for path (channel 1 first), taken out of the job: a path listed twice gives its
        tracks once per listing. Empty when its header did not read or was never reached. Call it only
        after run() has returned. */
    std::vector<std::unique_ptr<Track>> takeTracks (const juce::String& path);

private:
    struct Source
    {
        juce::String path;
        std::vector<std::unique_ptr<Track>> tracks;
        bool taken = false;
    };

    std::vector<Source> sources;
    std::atomic<bool> complete { false };
};
