#pragma once
// The exact last-write time of a file, as the file system keeps it.

#include <QString>

#include <cstdint>

// The file's last-write time in UTC nanoseconds since 1970; 0 when it cannot be read.
int64_t FileModifyTimeNs(const QString &Path);
