#pragma once

#include "Util/TamberonJobContext.h"

/** A long operation that runs on whatever thread calls run(). */
class TamberonJob
{
public:
    virtual ~TamberonJob() = default;
    virtual void run (const TamberonJobContext& context) = 0;
};
