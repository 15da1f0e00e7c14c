/*
 * Gives the single process-wide set of folder choices, built on first use.
 */
#include "Util/TamberonRuntimeProperties.h"

TamberonRuntimeProperties& TamberonRuntimeProperties::getInstance()
{
    static TamberonRuntimeProperties instance;
    return instance;
}
