/*
 * Allocates float arrays in blocks that are 2 MB aligned and a whole number of 2 MB long, using
 * posix_memalign, and on Linux advises huge pages for them. allocate first calls release, so any
 * earlier contents are lost. clear zeroes the array in pieces of 1M floats spread over a
 * TamberonThreadTeam, so several threads write the pages for the first time at once.
 */
#include "Analysis/TamberonLargeArray.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__linux__)
 #include <sys/mman.h>
#endif

namespace
{
    // 2 << 20 bytes, 2 MB, the alignment and size step of every allocation.
    constexpr std::size_t hugePageSize = 2u << 20;
    constexpr std::size_t clearPiece = 1u << 20;   // floats per piece of clear()
}

TamberonLargeArray::~TamberonLargeArray()
{
    release();
}

std::size_t TamberonLargeArray::bytesFor (std::size_t numElements) noexcept
{
    // Leaves room for rounding up by hugePageSize without overflow; the maximum size_t is the
    // failure value that allocate checks for.
    if (numElements > std::numeric_limits<std::size_t>::max() / sizeof (float) - hugePageSize)
        return std::numeric_limits<std::size_t>::max();

    const std::size_t bytes = numElements * sizeof (float);
    // Rounds up to whole 2 MB: one float of 4 bytes takes 2097152 bytes.
    return (bytes + hugePageSize - 1) / hugePageSize * hugePageSize;
}

void TamberonLargeArray::adviseHugePages (void* start, std::size_t bytes) noexcept
{
   #if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto first = reinterpret_cast<std::uintptr_t> (start);
    // begin is rounded up and end rounded down, so only 2 MB pieces that lie wholly inside the
    // buffer are advised.
    const auto begin = (first + hugePageSize - 1) / hugePageSize * hugePageSize;
    const auto end = (first + bytes) / hugePageSize * hugePageSize;

    if (end > begin)
        madvise (reinterpret_cast<void*> (begin), end - begin, MADV_HUGEPAGE);
   #else
    (void) start;
    (void) bytes;
   #endif
}

bool TamberonLargeArray::allocate (std::size_t numElements)
{
    release();

    // Zero elements allocates nothing: data() stays null and the call still succeeds.
    if (numElements == 0)
        return true;

    const std::size_t bytes = bytesFor (numElements);

    if (bytes == std::numeric_limits<std::size_t>::max())
        return false;

    void* memory = nullptr;

    if (posix_memalign (&memory, hugePageSize, bytes) != 0 || memory == nullptr)
        return false;

   #if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise (memory, bytes, MADV_HUGEPAGE);   // only advice: without huge pages it works as before
   #endif

    elements = static_cast<float*> (memory);
    count = numElements;
    return true;
}

void TamberonLargeArray::release()
{
    std::free (elements);
    elements = nullptr;
    count = 0;
}

void TamberonLargeArray::clear (TamberonThreadTeam& team)
{
    // Rounds up: 2.5M floats make 3 pieces, the last holding 0.5M; an empty array gives 0 pieces.
    const auto pieces = (int) ((count + clearPiece - 1) / clearPiece);

    team.run (pieces, [this] (int piece, int)
    {
        const std::size_t start = (std::size_t) piece * clearPiece;
        // The min keeps the last, shorter piece inside count.
        std::memset (elements + start, 0, std::min (clearPiece, count - start) * sizeof (float));
    });
}
