#pragma once

#include <QString>

// The checksum of a saved session: the writer reserves an HDF5 user block at the start of the file
// (other HDF5 readers skip it) and, once the file is complete, writes into it a mark and the
// SHA-256 of every byte after the block. The reader checks it before the HDF5 library sees the file.
class SessionChecksum
{
public:
    static constexpr int userBlockSize = 512;

    enum State {
        Unmarked, // no mark: an older session or another writer's file
        Matches,
        Differs
    };

    // Reads the file with plain file access only.
    static State verify(const QString &path);
    // Writes the mark and the checksum into the reserved block; throws std::runtime_error.
    static void write(const QString &path);
};
