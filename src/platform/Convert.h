#pragma once
#include <stdexcept>
#include <string>

// The conversion error of text-to-number conversions, as the component library raises it.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decimal integer with optional sign and surrounding blanks not allowed; "$" hex as well.
// Throws EConvertError "'<text>' is not a valid integer value".
int strToInt(const std::string& text);
