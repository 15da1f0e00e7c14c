#pragma once

#include <cblas.h>

/** Holds OpenBLAS to one thread per call while it lives, for code that calls it from several
    threads of its own at once; the previous thread count comes back afterwards. The setting is
    process-wide, so only one such section should run at a time (the analysis is the only user). */
struct TamberonSingleThreadedBlas
{
    TamberonSingleThreadedBlas() : previous (openblas_get_num_threads())   { openblas_set_num_threads (1); }
    ~TamberonSingleThreadedBlas()                                          { openblas_set_num_threads (previous); }

    TamberonSingleThreadedBlas (const TamberonSingleThreadedBlas&) = delete;
    TamberonSingleThreadedBlas& operator= (const TamberonSingleThreadedBlas&) = delete;

    const int previous;
};
