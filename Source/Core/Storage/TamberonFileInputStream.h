#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Reads a file that it opens by its path's exact bytes (TamberonPaths::systemPath), as the
    framework's FileInputStream does by the bytes of the characters the path shows: a name that is
    not UTF-8 (a Latin-1 letter, a lone 0x80) is found as the system holds it. The same interface
    as FileInputStream, for the uses the program makes of it. */
class TamberonFileInputStream : public juce::InputStream
{
public:
    explicit TamberonFileInputStream (const juce::File& file);
    ~TamberonFileInputStream() override;

    /** The stream on the file, or nullptr when it cannot be opened (as File::createInputStream). */
    static std::unique_ptr<TamberonFileInputStream> open (const juce::File& file);

    const juce::File& getFile() const noexcept      { return file; }
    const juce::Result& getStatus() const noexcept  { return status; }
    bool failedToOpen() const noexcept              { return status.failed(); }
    bool openedOk() const noexcept                  { return status.wasOk(); }

    juce::int64 getTotalLength() override;
    int read (void* destination, int maxBytesToRead) override;
    bool isExhausted() override;
    juce::int64 getPosition() override              { return position; }
    bool setPosition (juce::int64 newPosition) override;

private:
    juce::File file;
    int fd = -1;
    juce::int64 position = 0;
    juce::Result status { juce::Result::ok() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonFileInputStream)
};
