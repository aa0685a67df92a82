/*
 * Makes text ids and rounds numbers to the grid. newId fills 16 bytes from std::random_device,
 * stamps in the version and variant bits and prints them as hex. If the device throws, it returns
 * the text of fallbackId, so ids do not all have the same length.
 */
#include "state/ids.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>

#include "model/parts/catalog.h"

namespace voltaro {

namespace {

std::string fallbackId() {
    using namespace std::chrono;
    const long long now =
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // Seeded on the first call only; later calls continue the sequence, so ids made in the same
    // millisecond draw fresh digits.
    static std::mt19937_64 generator(
        static_cast<std::uint64_t>(steady_clock::now().time_since_epoch().count() ^ now));
    static const char* DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string id = "id-" + std::to_string(now) + "-";
    for (int i = 0; i < 10; ++i) id += DIGITS[generator() % 36];
    return id;
}

}  // namespace

std::string newId() {
    std::array<std::uint8_t, 16> bytes{};
    try {
        // On Linux this reads the kernel's random source; it throws when there is none.
        static thread_local std::random_device source;
        for (size_t i = 0; i < bytes.size(); i += 4) {
            const std::uint32_t word = source();
            for (size_t k = 0; k < 4; ++k)
                bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
        }
    } catch (...) {
        return fallbackId();
    }
    // The low four bits stay random: 0xab becomes 0x4b.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    static const char* HEX = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Gives groups of 8, 4, 4, 4 and 12 hex digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += HEX[bytes[i] >> 4];
        text += HEX[bytes[i] & 0x0f];
    }
    return text;
}

double snapToGrid(double value) {
    // std::round would send halves away from zero, taking -0.5 to -1; this takes it to 0.
    return std::floor(value / GRID_SIZE + 0.5) * GRID_SIZE;
}

}  // namespace voltaro
