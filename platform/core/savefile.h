#pragma once
// Commits a QSaveFile only when every byte reached the file. QSaveFile::commit does not report
// an error of the final flush of its buffer (a full disk, a file-size limit): it would rename a
// cut-short file over the old one. Returns false, and drops the temporary file, on any error.

#include <QSaveFile>

inline bool CommitSaveFile(QSaveFile &File) {
  if (!File.flush() || File.error() != QFileDevice::NoError) {
    File.cancelWriting();
    File.commit();
    return false;
  }
  return File.commit();
}
