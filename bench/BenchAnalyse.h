#pragma once

#include <string>
#include <vector>

/** tamberon-bench analyse OUT.tbg KEY=FILE ... */
int runAnalyse (const std::vector<std::string>& args);

/** tamberon-bench quality [OPTIONS] (QualityBench.cpp) */
int runQuality (const std::vector<std::string>& args);

/** tamberon-bench render FOLDER [SECONDS] */
int runRender (const std::vector<std::string>& args);
