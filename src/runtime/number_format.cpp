#include "runtime/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace voltaro {

namespace {

// Writes the form of a finite, positive, nonzero magnitude into buf; returns its length.
int formatMagnitude(double x, char* buf) {
    // Whole numbers below 2^53 print as their digits; this is the common case.
    if (x < 9007199254740992.0 && x == std::floor(x) && x < 1e21) {
        auto r = std::to_chars(buf, buf + 32, static_cast<std::uint64_t>(x));
        return static_cast<int>(r.ptr - buf);
    }
    // Shortest round-trip digits in scientific form: d[.ddd]e[+-]nn.
    char sci[40];
    auto r = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific);
    char digits[24] = {};
    int k = 0;
    const char* p = sci;
    for (; p < r.ptr && *p != 'e'; ++p) {
        if (*p != '.') digits[k++] = *p;
    }
    int exp10 = 0;
    std::from_chars(p + 1 + (p[1] == '+'), r.ptr, exp10);  // exponent of the first digit
    int n = exp10 + 1;                                     // the value is 0.d1d2...dk * 10^n
    int len = 0;
    if (k <= n && n <= 21) {
        for (int i = 0; i < k; ++i) buf[len++] = digits[i];
        for (int i = k; i < n; ++i) buf[len++] = '0';
    } else if (0 < n && n <= 21) {
        for (int i = 0; i < n; ++i) buf[len++] = digits[i];
        buf[len++] = '.';
        for (int i = n; i < k; ++i) buf[len++] = digits[i];
    } else if (-6 < n && n <= 0) {
        buf[len++] = '0';
        buf[len++] = '.';
        for (int i = 0; i < -n; ++i) buf[len++] = '0';
        for (int i = 0; i < k; ++i) buf[len++] = digits[i];
    } else {
        buf[len++] = digits[0];
        if (k > 1) {
            buf[len++] = '.';
            for (int i = 1; i < k; ++i) buf[len++] = digits[i];
        }
        buf[len++] = 'e';
        int e = n - 1;
        buf[len++] = e >= 0 ? '+' : '-';
        auto er = std::to_chars(buf + len, buf + len + 8, e >= 0 ? e : -e);
        len = static_cast<int>(er.ptr - buf);
    }
    return len;
}

int formatInto(double value, char* buf) {
    if (std::isnan(value)) {
        std::memcpy(buf, "NaN", 3);
        return 3;
    }
    if (value == 0) {
        buf[0] = '0';
        return 1;
    }
    int len = 0;
    if (value < 0) {
        buf[len++] = '-';
        value = -value;
    }
    if (std::isinf(value)) {
        std::memcpy(buf + len, "Infinity", 8);
        return len + 8;
    }
    return len + formatMagnitude(value, buf + len);
}

}  // namespace

std::string formatNumber(double value) {
    char buf[64];
    int len = formatInto(value, buf);
    return std::string(buf, static_cast<std::size_t>(len));
}

void appendNumber(std::u16string& out, double value) {
    char buf[64];
    int len = formatInto(value, buf);
    std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(len));
    for (int i = 0; i < len; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<char16_t>(buf[i]);
}

}  // namespace voltaro
