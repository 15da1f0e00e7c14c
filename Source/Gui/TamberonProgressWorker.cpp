#include "TamberonProgressWorker.h"
