#pragma once

#include <string>

#include "core/ErrorValue.h"

// The fragment program of the GPU debayering node for one normalised pattern
// (upper-case letters): bilinear interpolation over the 3x3 neighbourhood
// with one branch per site parity, so that no pattern test runs per pixel.
// Fails with "Unsupported pattern case '<pattern>'." when a colour of a site
// cannot be taken from its neighbours.
ErrorValue debayerFragmentSource(const std::string& pattern, std::string& source);
