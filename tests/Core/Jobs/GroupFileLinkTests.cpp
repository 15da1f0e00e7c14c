// A group file opened through a symbolic link: every write reaches the file the link leads to, the link
// stays a link, and the file keeps its mode (a hard link to it sees what was written in place).
#include <gtest/gtest.h>

#include "ImportTestSupport.h"
#include "TakeFixture.h"
#include "Jobs/CompactionJob.h"
#include "Jobs/GroupTBGImporter.h"
#include "Jobs/GroupTBGWriter.h"
#include "Jobs/SaveJobs.h"
#include "Model/Group.h"
#include "Model/TamberonFormatReader.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace ImportTestSupport;

namespace
{
    // Returns the file's permission bits, including the setuid, setgid and sticky bits, or -1 when
    // stat fails; stat follows a symbolic link, so a link reports its target's mode.
    int modeOf (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
    }

    // Counts the records of a TBG file, or returns -1 when the header does not read as TBG, so a
    // damaged or missing file cannot match an expected count.
    int recordsIn (const juce::File& file)
    {
        TamberonFormatReader reader (file.createInputStream().release(), "TBG");
        return reader.isHeaderOK() ? reader.getNumRecords() : -1;
    }

    // Reads focusA of record 0, falling back to -1.0f on a bad header or an empty file so that
    // either case fails the comparison.
    float firstFocusIn (const juce::File& file)
    {
        TamberonFormatReader reader (file.createInputStream().release(), "TBG");
        return reader.isHeaderOK() && reader.getNumRecords() > 0 ? reader.getRecord (0).focusA : -1.0f;
    }
}

TEST (GroupFileThroughALink, EveryWriteReachesTheFileTheLinkLeadsToAndTheLinkStays)
{
    TempFolder temp ("link");
    GroupEnvironment environment;
    const auto take = TakeFixture::make (environment, temp.folder);
    const auto tom = TakeFixture::sourceNamed (temp.folder, "Tom.wav");

    // The link lives in another folder from the real file, and the hard link is a second name
    // beside the real file.
    const auto real = temp.file ("Real/Take.tbg");
    const auto link = temp.file ("Link/Take.tbg");
    const auto hardLink = temp.file ("Real/Second name.tbg");
    ASSERT_TRUE (real.getParentDirectory().createDirectory() && link.getParentDirectory().createDirectory());

    struct Case
    {
        const char* name;
        std::function<void (Group&)> write;
        int records;
        float firstFocus;
        bool inPlace;   // the same file is written (a hard link to it sees it)
    };

    // The take starts with 2 records: saving keeps 2, importing Tom.wav adds a third, and
    // compaction drops the deleted first track, leaving 1.
    const Case cases[] = {
        { "save", [] (Group& g)
          {
              // The 4.5f here is the value firstFocus expects to read back from record 0 after the
              // save.
              g.setTrackKnobs (0, 4.5f, 0.5f, false);
              SaveTrackJob save (&g);
              save.run (TamberonJobContext::none());
              EXPECT_TRUE (save.getResult().written) << save.getResult().problem;
          }, 2, 4.5f, true },
        { "import", [&] (Group& g)
          {
              auto track = addTrack (g, tom.getFullPathName());
              GroupTBGWriter (&g, track, true).run (TamberonJobContext::none());
              EXPECT_TRUE (track->isLoaded());
          }, 3, 1.5f, true },
        { "compaction", [&] (Group& g)
          {
              g.getTrackAtIndex (0)->setDeleted (true);
              // The copy is built in its own environment, its header is written, and compaction
              // then puts it in place of the file reached through the link.
              GroupEnvironment scratch;
              auto copy = scratch.makeGroup();
              GroupTBGImporter (&g, copy.get(), 1).run (TamberonJobContext::none());
              EXPECT_TRUE (copy->writeHeader (copy->getFilename()));
              // The link is given as the destination, so the later checks show the replacement
              // landed on the real file while the link stayed a link.
              CompactionJob compaction (&g, juce::File (copy->getFilename()), link);
              compaction.run (TamberonJobContext::none());
              EXPECT_EQ (compaction.getResult(), SafeFileTransfer::Result::done) << compaction.getProblem();
          }, 1, 3.0f, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every case starts fresh, and the old names must be gone first because link and symlink
        // fail when the new name already exists.
        real.deleteFile();
        hardLink.deleteFile();
        link.deleteFile();
        ASSERT_TRUE (take.copyFileTo (real));
        // A mode other than the default, so a replacement file created with default permissions
        // fails the mode check below.
        ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0600), 0);
        ASSERT_EQ (::link (real.getFullPathName().toRawUTF8(), hardLink.getFullPathName().toRawUTF8()), 0);
        ASSERT_EQ (::symlink (real.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

        {
            // The group is scoped to this block so it is destroyed before the files are read back.
            Group group (link.getFullPathName(), environment.readAheadThread, environment.transport);
            ASSERT_TRUE (group.isGroupConcrete());
            c.write (group);
        }

        EXPECT_TRUE (link.isSymbolicLink());
        EXPECT_EQ (link.getLinkedTarget(), real);
        EXPECT_EQ (recordsIn (real), c.records);
        EXPECT_EQ (firstFocusIn (real), c.firstFocus);
        EXPECT_EQ (modeOf (real), 0600);
        // After an in-place write the hard link sees the new records; after a replacement it still
        // names the old file with its 2 records.
        EXPECT_EQ (recordsIn (hardLink), c.inPlace ? c.records : 2) << "a second name of the file replaced keeps the old file";
        // Clears the messages so one case's messages do not carry into the next.
        TamberonMessageBox::clearMessages();
    }
}

TEST (GroupFileThroughALink, ASaveAsOntoALinkReplacesTheFileItLeadsToAndKeepsItsMode)
{
    TempFolder temp ("link-save-as");
    GroupEnvironment environment;
    const auto real = temp.file ("Real/Take.tbg");
    const auto link = temp.file ("Link/Take.tbg");
    ASSERT_TRUE (real.getParentDirectory().createDirectory() && link.getParentDirectory().createDirectory());
    ASSERT_TRUE (TakeFixture::make (environment, temp.folder).moveFileTo (real));
    ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink (real.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    // A new group on its scratch file of the same file system: its file moves.
    auto group = environment.makeGroup();
    // Writing one track gives the group's scratch file the single record expected at the real
    // file.
    auto track = addTrack (*group, TakeFixture::sourceNamed (temp.folder, "Tom.wav").getFullPathName());
    GroupTBGWriter (group.get(), track, true).run (TamberonJobContext::none());
    ASSERT_TRUE (track->isLoaded());
    const juce::File scratch (group->getFilename());

    SaveAsTrackJob saveAs (group.get(), scratch, link, false, true);
    saveAs.run (TamberonJobContext::none());

    EXPECT_TRUE (saveAs.getResult().written) << saveAs.getResult().problem;
    EXPECT_TRUE (saveAs.getResult().moved);
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (recordsIn (real), 1);
    EXPECT_EQ (modeOf (real), 0600);
    // The scratch file is gone because it was moved onto the target rather than copied.
    EXPECT_FALSE (scratch.exists());
    // Only one file remains in Real, so the replacement took the real file's name and left nothing
    // else beside it.
    EXPECT_EQ (temp.folder.getChildFile ("Real").findChildFiles (juce::File::findFiles, false, "*").size(), 1);
}
