#pragma once

#include "Analysis/TamberonThreadTeam.h"

#include <cstddef>

/** A large array of floats for the analysis' work arrays.

    Its memory is taken fresh from the system in 2 MB-aligned pieces and offered for huge pages
    (Linux transparent huge pages in "madvise" mode), and allocate() does not touch it: the pages
    are only mapped in when first written. Mapping hundreds of megabytes in 4 KB pages from one
    thread can take seconds on a virtual machine; huge pages, first written by several threads at
    once (clear() with a team), make that a fraction of a second.
*/
class TamberonLargeArray
{
public:
    TamberonLargeArray() = default;
    ~TamberonLargeArray();

    TamberonLargeArray (const TamberonLargeArray&) = delete;
    TamberonLargeArray& operator= (const TamberonLargeArray&) = delete;

    /** Replaces the contents with count floats of undefined value; false (and empty) when memory is short. */
    bool allocate (std::size_t count);
    void release();

    /** Sets every element to 0, the work shared over the team in pieces of a fixed size. */
    void clear (TamberonThreadTeam& team);

    float* data() noexcept                      { return elements; }
    const float* data() const noexcept          { return elements; }
    std::size_t size() const noexcept           { return count; }
    bool empty() const noexcept                 { return count == 0; }

    float& operator[] (std::size_t i) noexcept              { return elements[i]; }
    const float& operator[] (std::size_t i) const noexcept  { return elements[i]; }

    /** Offers the whole 2 MB pieces inside a buffer that nothing has written yet for huge pages
        (only advice: it changes no content and may be ignored). */
    static void adviseHugePages (void* start, std::size_t bytes) noexcept;

    /** The bytes allocate (count) takes. */
    static std::size_t bytesFor (std::size_t count) noexcept;

private:
    float* elements = nullptr;
    std::size_t count = 0;
};
