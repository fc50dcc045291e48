#pragma once

#include <optional>
#include <string_view>

namespace tolvere {

// Reads a text that is wholly one decimal number: an optional sign, digits, an optional fraction
// ("." and digits) and an optional exponent ("e" or "E", an optional sign, digits). Nothing else
// is accepted: no blanks, no "inf" or "nan", no hexadecimal, no bare "." or "5.". A number too
// large for a double reads as an infinity, one too small as zero, both with the number's sign.
// The locale plays no part.
std::optional<double> readDecimalNumber(std::string_view text);

}  // namespace tolvere
