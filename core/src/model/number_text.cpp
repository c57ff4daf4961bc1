/*
 * Formats doubles as the shortest decimal text that reads back unchanged. Both public functions
 * deal with NaN and infinities first, then call format, which splits the magnitude into digits and
 * exponent and picks fixed or exponent form by the limits it is given.
 */
#include "model/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace velquor {
namespace {

// The shortest decimal digits of |value| and the exponent of the first digit
// (value = 0.d1d2d3... x 10^(exponent+1)).
struct Decimal {
    std::string digits;
    int exponent = 0;
};

// For example, 187.25 gives the text 1.8725e+02, hence digits 18725 and exponent 2. The sign is
// dropped here and put back by format.
Decimal shortest_decimal(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                   std::chars_format::scientific);
    std::string text(buffer, end);  // d.ddde±XX
    const auto e = text.find('e');
    Decimal d;
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] != '.') {
            d.digits.push_back(text[i]);
        }
    }
    d.exponent = std::atoi(text.c_str() + e + 1);
    return d;
}

// The three cases by example: exponent -4 with digit 1 gives 0.0001, exponent 2 with digit 1 gives
// 100.0, and exponent 2 with digits 18725 gives 187.25.
std::string fixed_form(const Decimal& d) {
    const int point = d.exponent + 1;  // digits before the decimal point
    std::string out;
    if (point <= 0) {
        out = "0." + std::string(static_cast<std::size_t>(-point), '0') + d.digits;
    } else if (static_cast<std::size_t>(point) >= d.digits.size()) {
        out = d.digits + std::string(point - d.digits.size(), '0') + ".0";
    } else {
        out = d.digits.substr(0, point) + "." + d.digits.substr(point);
    }
    return out;
}

std::string exponent_form(const Decimal& d) {
    // Built by appends: g++ 12 at -O3 misreads the temporaries of "." + substr as overflows.
    std::string out = d.digits.substr(0, 1);
    if (d.digits.size() > 1) {
        out += '.';
        out.append(d.digits, 1);
    }
    out += 'e';
    out += std::to_string(d.exponent);
    return out;
}

std::string format(double value, int min_exponent, int max_exponent) {
    // Zero is handled apart to keep the sign of -0.0, which the value < 0 test below would miss.
    if (value == 0) {
        return std::signbit(value) ? "-0.0" : "0.0";
    }
    const Decimal d = shortest_decimal(value);
    const std::string body = (d.exponent >= min_exponent && d.exponent < max_exponent)
                                 ? fixed_form(d)
                                 : exponent_form(d);
    return value < 0 ? "-" + body : body;
}

}  // namespace

std::string json_number_text(double value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    // With -5 as the lower limit 0.00001 stays fixed, whereas the debug limit of -4 turns it into
    // 1e-5.
    return format(value, -5, 16);
}

std::string debug_number_text(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    return format(value, -4, 16);
}

}  // namespace velquor
