#pragma once
// The exact last-write time of a file, as the file system keeps it, and folder listings that
// carry it.

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// The file's last-write time in UTC nanoseconds since 1970; 0 when it cannot be read.
int64_t FileModifyTimeNs(const QString &Path);

struct TFolderFile {
  QString Name;         // the entry's name within the folder
  int64_t ModifyNs = 0; // as FileModifyTimeNs gives it (0 for a link to nothing)
};

// The entries of Folder that are not folders (hidden ones and links included, links to
// folders left out) whose names Wanted accepts, in the order the folder gives them. Only
// accepted names are stat-ed, each relative to the open folder. Empty when the folder cannot
// be read.
std::vector<TFolderFile> ListFolderFiles(const QString &Folder, const std::function<bool(const QString &)> &Wanted);
