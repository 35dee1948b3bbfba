#pragma once
// TImageIndex: the image index "images.adb" of the settings folder. Foldery holds one row per
// folder with indexed files (TableName is the folder path with a trailing "/", TableID equals
// ID), Pliki one row per picture file, linked to its folder by TableID. Every method runs one
// bound statement.

#include "platform/db/sqlitedatabase.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One row of Pliki.
struct TIndexedFile {
  int64_t ID = 0;      // 0 for a row not yet stored
  QString Path;        // full path of the picture file
  int64_t Modify = 0;  // last-write time of the file, UTC nanoseconds since 1970
  QString Keywords;    // the file's keywords, joined by JoinKeywords
  QByteArray Thumb;    // PNG or JPEG 60 pixels wide, or empty
  int64_t TableID = 0; // TableID of the folder row
  bool operator==(const TIndexedFile &) const = default;
};

class TImageIndex {
public:
  static constexpr const char *FileName = "images.adb";

  // Opens SettingsFolder + "images.adb". A missing file is made; a foreign one is moved aside
  // (SetAsideName) and a new one made; a newer schema raises ENewerDatabase. CheckDamage also
  // checks the file's pages: a damaged file is moved aside (DamagedName) and a new, empty one
  // made. With ReadOnly (a second running instance) the file is only read: a missing file
  // raises EDatabaseError and nothing is ever written.
  explicit TImageIndex(const QString &SettingsFolder, bool ReadOnly = false, bool CheckDamage = false);
  ~TImageIndex();
  TImageIndex(const TImageIndex &) = delete;
  TImageIndex &operator=(const TImageIndex &) = delete;

  bool IsReadOnly() const { return FReadOnly; }
  bool Created() const { return FCreated; }
  const QString &SetAsideName() const { return FSetAsideName; }
  const QString &DamagedName() const { return FDamagedName; }
  TSqliteDatabase &Database() { return *FDatabase; }

  // Folder path with exactly one trailing "/", the key of Foldery.
  static QString FolderKey(const QString &Folder);
  // The file's last-write time in UTC nanoseconds; 0 when it cannot be read.
  static int64_t FileModifyTime(const QString &Path);

  // TableID of the folder row, or none.
  std::optional<int64_t> FindFolder(const QString &Folder);
  // Adds a folder row whose TableID equals its ID and returns that.
  int64_t AddFolder(const QString &Folder);
  // The folder's TableID, adding the row when absent; none when absent and read-only.
  std::optional<int64_t> EnsureFolder(const QString &Folder);

  std::optional<TIndexedFile> FindFile(const QString &Path);
  // Returns the new ID.
  int64_t InsertFile(const TIndexedFile &File);
  // Rewrites Modify, Keywords and Thumb of the row with File.Path.
  void UpdateFile(const TIndexedFile &File);
  void DeleteFile(int64_t ID);
  // The rows of one folder in ID order.
  std::vector<TIndexedFile> FolderFiles(int64_t TableID);
  // Steps through the path, Modify and Thumb of one folder's rows in ID order while Each
  // returns true.
  void ReadFolderThumbs(int64_t TableID,
                        const std::function<bool(const QString &Path, int64_t Modify, const QByteArray &Thumb)> &Each);

  // For the rebuild: every folder row (TableID 0 when null) and every file row's ID and
  // path, in ID order.
  struct TFolderRow {
    int64_t ID = 0;
    QString TableName;
    int64_t TableID = 0;
  };
  std::vector<TFolderRow> AllFolders();
  std::vector<std::pair<int64_t, QString>> AllFilePaths();
  void DeleteFolder(int64_t ID);
  // Checks the file's integrity and rewrites it compactly; raises EDatabaseError "The image
  // index is damaged: ..." when the check fails.
  void CheckAndCompact();

private:
  void CheckWritable() const;

  std::unique_ptr<TSqliteDatabase> FDatabase;
  bool FReadOnly = false;
  bool FCreated = false;
  QString FSetAsideName;
  QString FDamagedName;
};
