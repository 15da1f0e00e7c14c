#pragma once

#include "Model/TamberonTbgHeader.h"

#include <juce_core/juce_core.h>

#include <vector>

/** Where the blocks of a group file go: the block of record k in slot k, which begins right after slot
    k-1 and is as large as record k's block (TbgFormat::blockSize); slot 0 begins at offset 0, and the
    tail begins where the last slot ends. Every writer and reader of group files places and checks
    blocks through this. */
class GroupFileSlots
{
public:
    GroupFileSlots() = default;

    /** The slots of blocks with these records' sizes, in order. */
    template <typename Records>
    static GroupFileSlots of (const Records& records)
    {
        GroupFileSlots slots;
        for (const auto& record : records)
            slots.add (record);
        return slots;
    }

    /** Adds the next slot, as large as record's block. */
    void add (const tbgHeader& record);
    /** Adds a slot of no bytes (a list entry without a track). */
    void addEmpty();

    int size() const noexcept                               { return (int) starts.size() - 1; }
    /** Where slot begins (slot == size(): where the last one ends); -1 outside. */
    juce::int64 startOf (int slot) const noexcept;
    /** Where the last slot ends: where the tail begins. */
    juce::int64 end() const noexcept                        { return starts.back(); }

    /** True when record's block (samples and overviews) lies in slot. */
    bool holds (int slot, const tbgHeader& record) const noexcept;

    /** Puts record's block at start: its samples there, its overviews after them. */
    static void place (tbgHeader& record, juce::int64 start) noexcept;

private:
    std::vector<juce::int64> starts { 0 };
};
