#include "TamberonProcessWindow.h"
