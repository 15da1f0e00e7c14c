#pragma once

#include <string>
#include <vector>

/** tamberon-bench open FILE */
int runOpen (const std::vector<std::string>& args);
