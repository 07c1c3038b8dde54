/*
 * Parses blank-separated numbers and formats triplets in the C locale, so "0.5" means one half
 * whatever the process locale is.
 */
#include "nodes/look/LookArithmetic.h"

#include <locale>
#include <sstream>

std::vector<double> readBlankSeparatedNumbers(const std::string& text) {
    std::vector<double> numbers;
    size_t start = 0;
    // The <= bound also reads the piece after the last blank: "1 2 " yields 1 and 2, then an empty
    // piece that is skipped.
    while (start <= text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::istringstream piece(text.substr(start, end - start));
        piece.imbue(std::locale::classic());
        double value = 0.0;
        if (piece >> value) {
            numbers.push_back(value);
        }
        start = end + 1;
    }
    return numbers;
}

std::string formatTriplet(double red, double green, double blue) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << red << ' ' << green << ' ' << blue;
    return text.str();
}
