#pragma once

#include <string>
#include <vector>

#include "core/ErrorValue.h"

// The 2x2 colour filter cell, four letters row by row: letter 2 * (row % 2) +
// (column % 2) is the filter colour there. Accepted after upper-casing and
// trimming: "RGGB", "BGGR", "GBRG", "GRBG".

// The patterns the plug-in offers for the pattern messages, as the graph
// descriptions write them.
const std::vector<std::string>& offeredBayerPatterns();

// Upper case, then leading and trailing white space removed.
std::string normaliseBayerPattern(const std::string& text);
// Empty when the normalised text is an accepted pattern; else the reason.
ErrorValue checkBayerPattern(const std::string& text);
// Stores the normalised text and answers its check.
ErrorValue setBayerPattern(std::string& stored, const std::string& text);
// The plane of the letter at (x, y): R 0, G 1, B 2; throws ErrorValue for
// any other letter.
int bayerColorIndex(const std::string& pattern, int x, int y);
