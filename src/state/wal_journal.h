#pragma once
// Reads SQLite's write-ahead journal (the "-wal" file) the way SQLite replays it, to tell a
// journal that lost committed work from one that merely ends in an unfinished write.

#include <string>

namespace voltaro {

struct JournalCheck {
    // SQLite would stop replaying before the end of what was committed to the journal.
    bool damaged = false;
    // What is wrong, in a few words: "a truncated frame", "a frame with a bad checksum", ...
    std::string reason;
};

// A missing or empty journal is sound. Frames after the last commit of a write that was cut
// short (a crash between its frames) and frames left over from an earlier round of the
// journal are what SQLite leaves in a sound journal; a cut through a frame's page, a frame
// whose checksum fails, a frame with a salt of no round, or a header SQLite cannot read
// are damage.
JournalCheck checkWalJournal(const std::string& walPath);

// Whether another connection has the database open (it holds the lock SQLite keeps on the
// "-shm" file while connected): its journal may be in the middle of a write.
bool journalInUse(const std::string& shmPath);

}  // namespace voltaro
