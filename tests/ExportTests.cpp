// Export: naming and format of exported files.
#include <gtest/gtest.h>

#include "ExportNaming.h"

namespace
{
    // One row of the naming table: a source path, its channel count, the channel that is exported,
    // whether the processed version is written, and the name and format that are expected.
    struct NamingCase
    {
        const char* source;
        int sourceChannels;
        int channel;
        bool processed;
        const char* expectedName;
        ExportFormat expectedFormat;
    };

    // Read across the rows: a source with several channels gets _L or _R, a mono one gets no
    // suffix, and a processed export adds _Processed after that. The extension keeps its case and
    // picks the format, and any other extension stays in the base while .wav is appended.
    const NamingCase namingCases[] = {
        { "/rec/Snare Top.wav",      2, 1, true,  "Snare Top_L_Processed.wav",  ExportFormat::wav  },
        { "/rec/Snare Top.wav",      1, 1, true,  "Snare Top_Processed.wav",    ExportFormat::wav  },
        { "/rec/Toms.wav",           2, 2, true,  "Toms_R_Processed.wav",       ExportFormat::wav  },
        { "/rec/kit.wav",            6, 2, false, "kit_R.wav",                  ExportFormat::wav  },
        { "/rec/take.1.aif",         1, 1, true,  "take.1_Processed.aif",       ExportFormat::aiff },
        { "/rec/Kick.aiff",          1, 1, true,  "Kick_Processed.aiff",        ExportFormat::aiff },
        { "/rec/KICK.WAV",           1, 1, true,  "KICK_Processed.WAV",         ExportFormat::wav  },
        { "/rec/Hat.CAF",            1, 1, true,  "Hat_Processed.CAF",          ExportFormat::caf  },
        { "/rec/Room.AIF",           1, 1, false, "Room.AIF",                   ExportFormat::aiff },
        { "/rec/Ride.Wav",           2, 1, false, "Ride_L.Wav",                 ExportFormat::wav  },
        // No extension: the whole name is the base and ".wav" is appended.
        { "/rec/snare",              1, 1, true,  "snare_Processed.wav",        ExportFormat::wav  },
        // A dot in a folder name is not an extension.
        { "/rec/session.2/snare",    1, 1, false, "snare.wav",                  ExportFormat::wav  },
        { "/rec/session.2/snare.caf", 2, 2, true, "snare_R_Processed.caf",      ExportFormat::caf  },
        // Paths written on another system.
        { "C:\\rec\\Floor.wav",      1, 1, true,  "Floor_Processed.wav",        ExportFormat::wav  },
        // Extensions that are never written keep their characters in the base and become WAV.
        { "/rec/Kick.mp3",           1, 1, true,  "Kick.mp3_Processed.wav",     ExportFormat::wav  },
        { "/rec/Kick.wav.tbg",       1, 1, false, "Kick.wav.tbg.wav",           ExportFormat::wav  },
    };
}

TEST (ExportNaming, TargetNamesAndFormatsFollowTheSourceName)
{
    const juce::File folder ("/out");

    // Each row is checked three ways: the bare name, the format read back from that name, and the
    // full target file, which must sit directly inside the given folder.
    for (auto& c : namingCases)
    {
        // The trace tags any failure with the source path, because otherwise the loop would not
        // show which row failed.
        SCOPED_TRACE (c.source);
        const auto name = ExportNaming::getTargetFileName (c.source, c.sourceChannels, c.channel, c.processed);
        EXPECT_EQ (name, juce::String (c.expectedName));
        EXPECT_EQ (ExportNaming::getFormatForFileName (name), c.expectedFormat);

        const auto target = ExportNaming::getTargetFile (folder, c.source, c.sourceChannels, c.channel, c.processed);
        EXPECT_EQ (target.getParentDirectory(), folder);
        EXPECT_EQ (target.getFileName(), juce::String (c.expectedName));
    }
}

TEST (ExportNaming, ChannelSuffixOnlyForMultichannelSources)
{
    // A source with fewer than two channels, 0 included, gets no suffix. With several channels,
    // channel 1 gives _L and any other channel, even 5 of 8, gives _R.
    EXPECT_EQ (ExportNaming::getChannelSuffix (1, 1), juce::String());
    EXPECT_EQ (ExportNaming::getChannelSuffix (0, 2), juce::String());
    EXPECT_EQ (ExportNaming::getChannelSuffix (2, 1), juce::String ("_L"));
    EXPECT_EQ (ExportNaming::getChannelSuffix (2, 2), juce::String ("_R"));
    EXPECT_EQ (ExportNaming::getChannelSuffix (8, 5), juce::String ("_R"));
}
