#include "Workers/TamberonProgressWorker.h"
