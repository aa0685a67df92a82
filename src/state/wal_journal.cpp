#include "state/wal_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <vector>

namespace voltaro {

namespace {

constexpr std::uint32_t WAL_MAGIC = 0x377f0682;  // the low bit says big-endian checksums
constexpr std::uint32_t WAL_VERSION = 3007000;
constexpr std::size_t HEADER_BYTES = 32;
constexpr std::size_t FRAME_HEADER_BYTES = 24;
// The byte of the "-shm" file on which every connection holds a shared lock.
constexpr off_t SHM_CONNECTED_BYTE = 128;

std::uint32_t bigEndian(const unsigned char* bytes) {
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
           std::uint32_t(bytes[2]) << 8 | std::uint32_t(bytes[3]);
}

std::uint32_t littleEndian(const unsigned char* bytes) {
    return std::uint32_t(bytes[3]) << 24 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[0]);
}

// SQLite's running checksum over 8-byte steps, carried from one frame to the next.
struct Checksum {
    std::uint32_t s1 = 0;
    std::uint32_t s2 = 0;
    bool bigEndianWords = false;

    void add(const unsigned char* bytes, std::size_t size) {
        for (std::size_t i = 0; i + 8 <= size; i += 8) {
            const auto word = bigEndianWords ? bigEndian : littleEndian;
            s1 += word(bytes + i) + s2;
            s2 += word(bytes + i + 4) + s1;
        }
    }
    bool matches(const unsigned char* stored) const {
        return bigEndian(stored) == s1 && bigEndian(stored + 4) == s2;
    }
};

JournalCheck damage(std::string reason) {
    return JournalCheck{true, std::move(reason)};
}

}  // namespace

JournalCheck checkWalJournal(const std::string& walPath) {
    std::ifstream in(walPath, std::ios::binary);
    if (!in) return {};
    const std::vector<unsigned char> wal((std::istreambuf_iterator<char>(in)), {});
    if (wal.empty()) return {};
    if (wal.size() < HEADER_BYTES) return damage("a truncated header");

    const unsigned char* header = wal.data();
    const std::uint32_t magic = bigEndian(header);
    const std::uint32_t pageSize = bigEndian(header + 8);
    if ((magic & ~1u) != WAL_MAGIC || bigEndian(header + 4) != WAL_VERSION ||
        (pageSize & (pageSize - 1)) != 0 || pageSize < 512 || pageSize > 65536) {
        return damage("a header SQLite cannot read");
    }
    Checksum checksum;
    checksum.bigEndianWords = (magic & 1) != 0;
    checksum.add(header, 24);
    if (!checksum.matches(header + 24)) return damage("a header with a bad checksum");
    const std::uint32_t round = bigEndian(header + 12);
    const std::uint32_t salt1 = bigEndian(header + 16);
    const std::uint32_t salt2 = bigEndian(header + 20);

    const std::size_t frameBytes = FRAME_HEADER_BYTES + pageSize;
    for (std::size_t offset = HEADER_BYTES; offset < wal.size(); offset += frameBytes) {
        const std::size_t left = wal.size() - offset;
        const unsigned char* frame = wal.data() + offset;
        // A crash between writing a frame's header and its page leaves just the header: an
        // unfinished write that was never reported saved. A cut inside the page is not.
        if (left == FRAME_HEADER_BYTES) return {};
        if (left < frameBytes) return damage("a truncated frame");
        if (bigEndian(frame + 8) != salt1 || bigEndian(frame + 12) != salt2) {
            // Each new round of the journal adds one to the first salt and writes over the
            // old frames from the start; what is left of earlier rounds follows, unreplayed.
            const std::uint32_t age = salt1 - bigEndian(frame + 8);
            if (age >= 1 && age <= round) return {};
            return damage("a frame with a wrong salt");
        }
        if (bigEndian(frame) == 0) return damage("a frame of no page");
        checksum.add(frame, 8);
        checksum.add(frame + FRAME_HEADER_BYTES, pageSize);
        if (!checksum.matches(frame + 16)) return damage("a frame with a bad checksum");
    }
    return {};
}

bool journalInUse(const std::string& shmPath) {
    const int fd = ::open(shmPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = SHM_CONNECTED_BYTE;
    probe.l_len = 1;
    const bool held = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

}  // namespace voltaro
