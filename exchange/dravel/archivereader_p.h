#pragma once
// The state of one reading in progress, shared by the reader's two source files.
#include "exchange/dravel/archivereader.h"

namespace exchange::dravel {

// A step's result when the reading goes on (any other value is the reading's result).
constexpr int Continue = -1;
// Byte 5 of an answer that names no such record.
constexpr uint8_t NoSuchRecord = 0xFE;

struct DravelArchiveReader::Reading {
    qint32 number = 0;
    bool dateRange = false;
    bool appendAsked = false;
    bool fromWorkstation = false;
    protocol::ArchiveOptions options;

    QString folder;
    QString dumpName;
    std::unique_ptr<protocol::DumpWriter> writer;

    // Appending: the earlier dump, read in place while the new one is written.
    bool appending = false;
    protocol::DumpReader old;
    uint32_t oldCounts[protocol::DumpSectionCount] = {0, 0, 0, 0, 0};

    bool resumed = false;
    protocol::ResumeState saved;
    // A new reading, interrupted before the earlier dump was there, goes on as it began;
    // its records are joined with the earlier dump's when it is complete.
    bool joinEarlier = false;

    // Where the reading stands, for the resume state.
    int section = 0;
    uint32_t k = 0;
    uint32_t skipped = 0;
    bool ringKnown = false;     // the section's ring has been taken for this section

    ArchiveProgress progress;
};

} // namespace exchange::dravel
