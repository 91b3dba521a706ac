// Number formatting shared by every report line.
#pragma once

#include <string>

namespace orvane {

// Shortest text that reads back to the same value, never in exponent form: 1440.0 -> "1440", 0.1 -> "0.1".
std::string format_shortest(double value);
std::string format_shortest(float value);

// Fixed number of decimals, as "%.{decimals}f" would print it.
std::string format_fixed(double value, int decimals);

}  // namespace orvane
