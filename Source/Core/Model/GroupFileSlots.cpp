/*
 * Keeps a running list of block starts that begins at 0; each added slot appends the previous
 * start plus its block size, so slot k spans starts[k] to starts[k+1], and place and holds set and
 * check records' offsets against it.
 */
#include "Model/GroupFileSlots.h"

void GroupFileSlots::add (const tbgHeader& record)
{
    starts.push_back (starts.back() + record.getBlockSize());
}

void GroupFileSlots::addEmpty()
{
    starts.push_back (starts.back());
}

juce::int64 GroupFileSlots::startOf (int slot) const noexcept
{
    return juce::isPositiveAndNotGreaterThan (slot, size()) ? starts[(size_t) slot] : -1;
}

bool GroupFileSlots::holds (int slot, const tbgHeader& record) const noexcept
{
    const auto start = startOf (slot);
    // Blocks of 100 and 50 bytes give starts {0, 100, 150}: slot 1 holds a 50-byte block at 100.
    // The slot must be below size() so that starts[slot + 1] exists.
    return juce::isPositiveAndBelow (slot, size()) && record.dataOffset == start
           && record.waveformOffset == start + record.getWaveformOffsetInBlock()
           && starts[(size_t) slot + 1] - start == record.getBlockSize();
}

void GroupFileSlots::place (tbgHeader& record, juce::int64 start) noexcept
{
    record.dataOffset = start;
    record.waveformOffset = start + record.getWaveformOffsetInBlock();
}
