/*
 * Builds the texts shown around an export: the overwrite question from the files the job would
 * replace, the decision taken on it, and one report assembled from an ExportResult.
 * describeProblems adds one sentence for each kind of problem, in a fixed order, so a result with
 * no problems yields an empty string. trackNames turns track indices into file names through the
 * group.
 */
#include "Workers/TamberonExportReport.h"

#include "Model/Group.h"
#include "Util/TamberonFileNames.h"
#include "Util/TamberonMessageBox.h"

namespace
{
    // Joins the names with ", " in the order given. An index with no track state, or a null group,
    // shows as its one-based number: index 2 gives "track 3".
    juce::String trackNames (const juce::Array<int>& indices, const Group* group)
    {
        juce::StringArray names;

        for (auto index : indices)
        {
            const auto track = group != nullptr ? group->getTrackState (index) : std::nullopt;
            names.add (track.has_value() ? TamberonFileNames::nameOf (track->filename)
                                         : "track " + juce::String (index + 1));
        }

        return names.joinIntoString (", ");
    }
}

namespace TamberonExportReport
{
    juce::String overwriteQuestion (const ExportJob& job)
    {
        const auto files = job.getFilesToReplace();

        if (files.isEmpty())
            return {};

        juce::StringArray exports, others;

        // Each file goes into exactly one of the two lists, decided by its file name alone.
        for (auto& file : files)
            (ExportNaming::isProcessedExportName (file.getFileName()) ? exports : others).add (file.getFileName());

        // Only the first file's parent is named, and it heads both lists.
        const auto folder = files.getReference (0).getParentDirectory().getFullPathName();
        juce::String text = "Do you want to overwrite previously exported files?";

        if (! exports.isEmpty())
            text << "\n\nEarlier exports in " << folder << ":\n" << TamberonMessageBox::listText (exports).trimEnd();

        // Every one of these is named: they may be recordings this program never wrote.
        if (! others.isEmpty())
            text << "\n\nFiles in " << folder << " with the name of an unprocessed track, which may be other recordings:\n"
                 << others.joinIntoString ("\n");

        return text;
    }

    bool confirmOverwrite (TamberonDialogs& dialogs, const ExportJob& job)
    {
        const auto question = overwriteQuestion (job);

        // An empty question means nothing is replaced, so no dialog opens; otherwise only an
        // answer of 1 lets the export go on.
        return question.isEmpty()
               || dialogs.ask ("Warning", question, TamberonDialogs::standardButtons ({ "Overwrite", "Cancel" })) == 1;
    }

    juce::String describeProblems (const ExportResult& result, const Group* group, const juce::File& folder)
    {
        // A cancelled run reports nothing, whatever else the result holds.
        if (result.cancelled)
            return {};

        juce::StringArray lines;

        if (result.groupFileMissing)
            lines.add ("Nothing was exported: the group file "
                       + (group != nullptr ? group->getFilename() + " " : juce::String()) + "could not be read.");

        if (! result.failedTracks.isEmpty())
        {
            // The reason is appended after a colon only when one was given.
            const auto reason = result.failureReason.isNotEmpty() ? ": " + result.failureReason : juce::String();

            if (result.notReachedTracks.isEmpty())
            {
                lines.add ("These tracks could not be exported to " + folder.getFullPathName() + reason + ". Not written: "
                           + trackNames (result.failedTracks, group) + ".");
            }
            else
            {
                auto notWritten = result.failedTracks;
                notWritten.addArray (result.notReachedTracks);
                lines.add ("The export to " + folder.getFullPathName() + " stopped at "
                           + trackNames ({ result.failedTracks.getLast() }, group) + reason + ". Not written: "
                           + trackNames (notWritten, group) + ".");
            }

            // A failed export changes nothing in the folder: earlier files stay as they were.
            if (result.notRestoredFiles.isEmpty())
                lines.add ("No file in " + folder.getFullPathName() + " was changed.");
        }

        // Listed by full path and joined with commas; when this list is not empty, the "No file
        // ... was changed" sentence above is left out.
        if (! result.notRestoredFiles.isEmpty())
        {
            juce::StringArray names;

            for (auto& file : result.notRestoredFiles)
                names.add (file.getFullPathName());

            lines.add ("These files could not be put back as they were before the export: "
                       + names.joinIntoString (", ") + ".");
        }

        // Lists unwritableReasons rather than track names, so each entry is whatever text its
        // reason holds.
        if (! result.unwritableTracks.isEmpty())
            lines.add ("These tracks were not exported because their file format cannot hold their sample rate: "
                       + result.unwritableReasons.joinIntoString (", ") + ". The other tracks were written.");

        if (! result.depthChanges.empty())
        {
            juce::StringArray files;

            // Each entry pairs the written format with the track's own; a trackBits of zero or
            // less is reported as an unknown depth instead of being described.
            for (auto& change : result.depthChanges)
                files.add (change.target.getFileName() + " as " + ExportJob::describe ({ change.writtenBits, change.writtenFloat }) + " ("
                           + (change.trackBits > 0 ? "the track has " + ExportJob::describe ({ change.trackBits, change.trackFloat })
                                                   : juce::String ("the track's depth is not known"))
                           + ")");

            lines.add ("Written in the nearest sample format their file format holds: " + files.joinIntoString (", ") + ".");
        }

        if (! result.limitedSamples.empty())
        {
            juce::StringArray files;

            // Gives the number of limited samples per file, as in "a.wav (12 samples)".
            for (auto& limited : result.limitedSamples)
                files.add (limited.target.getFileName() + " (" + juce::String (limited.samples) + " samples)");

            lines.add ("Samples beyond full scale were limited to it in these integer files: "
                       + files.joinIntoString (", ") + ".");
        }

        if (! result.renamedTracks.empty())
        {
            juce::StringArray files;

            // The source path comes first, then the numbered name it was written under.
            for (auto& renamed : result.renamedTracks)
                files.add (renamed.sourcePath + " as " + renamed.target.getFileName());

            lines.add ("These tracks have the file name of an earlier track of the export and were written under a numbered name: "
                       + files.joinIntoString (", ") + ".");
        }

        if (! result.skippedTracks.isEmpty())
            lines.add ("These tracks were not exported because their file would replace a source file: "
                       + trackNames (result.skippedTracks, group) + ".");

        // The sentences keep the order of the checks above, one per line.
        return lines.joinIntoString ("\n");
    }
}
