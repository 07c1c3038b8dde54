#pragma once

#include <cmath>
#include <string>
#include <vector>

// The number rules the look nodes share.

// Nearest integer, ties to the even neighbour (1.5 -> 2, 2.5 -> 2, -0.5 -> 0),
// in the default rounding mode, which the library never changes.
inline double roundHalfEven(double x) {
    return std::nearbyint(x);
}

// The numbers of a text of values separated by single blanks: each piece is
// read as a stream reads a double (leading white space skipped, the longest
// number prefix taken, the rest ignored); pieces without a number, empty ones
// between two blanks included, are skipped. Read in the C locale.
std::vector<double> readBlankSeparatedNumbers(const std::string& text);

// Three values as "%g" prints them, joined by single blanks ("0.5 0 -0.25").
std::string formatTriplet(double red, double green, double blue);
