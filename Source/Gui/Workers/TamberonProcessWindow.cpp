#include "Workers/TamberonProcessWindow.h"
