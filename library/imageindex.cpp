/*
 * Stores folders, picture files, their keywords and small thumbnails in one SQLite file and hands
 * them out again by path or by folder. The constructor either opens the file for reading alone,
 * after checking its identity and version, or lets OpenAppDatabase prepare it. Writing methods
 * pass CheckWritable before they prepare a statement; reading ones work in both modes. A folder
 * row has to exist before its files, because InsertFile takes the TableID that EnsureFolder or
 * AddFolder returned.
 */
#include "library/imageindex.h"

#include "platform/core/filetime.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>


namespace {

constexpr int32_t ImageIndexApplicationId = 0x4F525649; // "ORVI"

// The number of steps is the schema version the constructor compares with the file's user version.
// With the single step here a read-only open accepts 1, refuses 2 as newer and 0 as out of date.
std::vector<TSchemaStep> ImageIndexSchema() {
  return {[](TSqliteDatabase &Db) {
    // The trigger copies the new ID into TableID, since the insert in AddFolder knows only the
    // name. AUTOINCREMENT keeps the IDs of deleted folders from being used again, so file rows
    // left behind cannot turn up under a new folder.
    Db.ExecuteSql(QStringLiteral(
        "CREATE TABLE Foldery (ID INTEGER PRIMARY KEY AUTOINCREMENT, TableName TEXT NOT NULL UNIQUE, "
        "TableID INTEGER);"
        "CREATE INDEX FolderyTableID ON Foldery (TableID);"
        "CREATE TRIGGER FolderyNewID AFTER INSERT ON Foldery BEGIN "
        "UPDATE Foldery SET TableID = NEW.ID WHERE ID = NEW.ID; END;"
        "CREATE TABLE Pliki (ID INTEGER PRIMARY KEY AUTOINCREMENT, Path TEXT NOT NULL UNIQUE, "
        "Modify INTEGER NOT NULL, Keywords TEXT NOT NULL DEFAULT '', Thumb BLOB, TableID INTEGER NOT NULL);"
        "CREATE INDEX PlikiTableID ON Pliki (TableID);"));
  }};
}

// ReadFile takes these columns by position, 0 to 5, so the two must change together.
constexpr const char *FileColumns = "ID, Path, Modify, Keywords, Thumb, TableID";

TIndexedFile ReadFile(const TSqliteStatement &Query) {
  TIndexedFile File;
  File.ID = Query.ColumnInt64(0);
  File.Path = Query.ColumnText(1);
  File.Modify = Query.ColumnInt64(2);
  File.Keywords = Query.ColumnText(3);
  File.Thumb = Query.ColumnBlob(4);
  File.TableID = Query.ColumnInt64(5);
  return File;
}

} // namespace

TImageIndex::TImageIndex(const QString &SettingsFolder, bool ReadOnly, bool CheckDamage) : FReadOnly(ReadOnly) {
  const QString Name = QDir(SettingsFolder).filePath(QLatin1StringView(FileName));
  if (ReadOnly) {
    if (!QFileInfo::exists(Name))
      throw EDatabaseError(QStringLiteral("The image index does not exist: ") + Name);
    FDatabase = std::make_unique<TSqliteDatabase>(Name, omReadOnly);
    // Identity comes before version: the user version of another program's file says nothing about
    // this schema.
    if (FDatabase->ApplicationId() != ImageIndexApplicationId)
      throw EForeignDatabase(QStringLiteral("Not a database of this program: ") + Name);
    if (size_t(FDatabase->UserVersion()) > ImageIndexSchema().size())
      throw ENewerDatabase(QStringLiteral("The database was made by a newer version of the program: ") + Name);
    if (size_t(FDatabase->UserVersion()) < ImageIndexSchema().size())
      throw EDatabaseError(QStringLiteral("The image index is not up to date: ") + Name);
    return;
  }
  TAppDatabaseOpen Opened = OpenAppDatabase(Name, ImageIndexApplicationId, ImageIndexSchema(), CheckDamage);
  FDatabase = std::move(Opened.Database);
  FCreated = Opened.Created;
  FSetAsideName = Opened.SetAsideName;
  FDamagedName = Opened.DamagedName;
  // A second instance reads while this one writes.
  FDatabase->Prepare(QStringLiteral("PRAGMA journal_mode = WAL")).Step();
}

TImageIndex::~TImageIndex() = default;

void TImageIndex::CheckWritable() const {
  if (FReadOnly)
    throw EDatabaseError(QStringLiteral("The image index is open read-only"));
}

// "/a/b//" is cut to "/a/b" and ends as "/a/b/"; the size test keeps "/" itself, and an empty path
// gives "/". Only forward slashes count, so native separators must be converted before the call.
QString TImageIndex::FolderKey(const QString &Folder) {
  QString Key = Folder;
  while (Key.size() > 1 && Key.endsWith(u'/'))
    Key.chop(1);
  if (!Key.endsWith(u'/'))
    Key += u'/';
  return Key;
}

int64_t TImageIndex::FileModifyTime(const QString &Path) { return FileModifyTimeNs(Path); }

std::optional<int64_t> TImageIndex::FindFolder(const QString &Folder) {
  auto Query = FDatabase->Prepare(QStringLiteral("SELECT TableID FROM Foldery WHERE TableName = ?1"));
  Query.Bind(1, FolderKey(Folder));
  if (!Query.Step())
    return std::nullopt;
  return Query.ColumnInt64(0);
}

int64_t TImageIndex::AddFolder(const QString &Folder) {
  CheckWritable();
  auto Query = FDatabase->Prepare(QStringLiteral("INSERT INTO Foldery (TableName) VALUES (?1)"));
  Query.Bind(1, FolderKey(Folder));
  Query.Execute();
  // The trigger only updates, so the last inserted row is still the folder's, and its ID is also
  // its TableID.
  return FDatabase->LastInsertRowId();
}

std::optional<int64_t> TImageIndex::EnsureFolder(const QString &Folder) {
  if (auto TableID = FindFolder(Folder))
    return TableID;
  if (FReadOnly)
    return std::nullopt;
  return AddFolder(Folder);
}

std::optional<TIndexedFile> TImageIndex::FindFile(const QString &Path) {
  auto Query = FDatabase->Prepare(QStringLiteral("SELECT ") + QLatin1StringView(FileColumns) +
                                  QStringLiteral(" FROM Pliki WHERE Path = ?1"));
  Query.Bind(1, Path);
  if (!Query.Step())
    return std::nullopt;
  return ReadFile(Query);
}

// File.ID is not used. A path that already has a row breaks the UNIQUE constraint, so changed
// files go through UpdateFile.
int64_t TImageIndex::InsertFile(const TIndexedFile &File) {
  CheckWritable();
  auto Query = FDatabase->Prepare(
      QStringLiteral("INSERT INTO Pliki (Path, Modify, Keywords, Thumb, TableID) VALUES (?1, ?2, ?3, ?4, ?5)"));
  Query.Bind(1, File.Path).Bind(2, File.Modify).Bind(3, File.Keywords).Bind(4, File.Thumb).Bind(5, File.TableID);
  Query.Execute();
  return FDatabase->LastInsertRowId();
}

// ID and TableID of File are not written, so the path and the new content are enough. A path
// without a row matches nothing, and no row is added.
void TImageIndex::UpdateFile(const TIndexedFile &File) {
  CheckWritable();
  auto Query =
      FDatabase->Prepare(QStringLiteral("UPDATE Pliki SET Modify = ?2, Keywords = ?3, Thumb = ?4 WHERE Path = ?1"));
  Query.Bind(1, File.Path).Bind(2, File.Modify).Bind(3, File.Keywords).Bind(4, File.Thumb);
  Query.Execute();
}

void TImageIndex::DeleteFile(int64_t ID) {
  CheckWritable();
  auto Query = FDatabase->Prepare(QStringLiteral("DELETE FROM Pliki WHERE ID = ?1"));
  Query.Bind(1, ID);
  Query.Execute();
}

std::vector<TIndexedFile> TImageIndex::FolderFiles(int64_t TableID) {
  auto Query = FDatabase->Prepare(QStringLiteral("SELECT ") + QLatin1StringView(FileColumns) +
                                  QStringLiteral(" FROM Pliki WHERE TableID = ?1 ORDER BY ID"));
  Query.Bind(1, TableID);
  std::vector<TIndexedFile> Result;
  while (Query.Step())
    Result.push_back(ReadFile(Query));
  return Result;
}

void TImageIndex::ReadFolderThumbs(
    int64_t TableID, const std::function<bool(const QString &Path, int64_t Modify, const QByteArray &Thumb)> &Each) {
  auto Query = FDatabase->Prepare(QStringLiteral("SELECT Path, Modify, Thumb FROM Pliki WHERE TableID = ?1 ORDER BY ID"));
  Query.Bind(1, TableID);
  // Each runs while the query is open, with one row in hand at a time; its false ends the loop
  // before the next row is stepped to.
  while (Query.Step() && Each(Query.ColumnText(0), Query.ColumnInt64(1), Query.ColumnBlob(2))) {
  }
}

std::vector<TImageIndex::TFolderRow> TImageIndex::AllFolders() {
  auto Query = FDatabase->Prepare(QStringLiteral("SELECT ID, TableName, TableID FROM Foldery ORDER BY ID"));
  std::vector<TFolderRow> Result;
  while (Query.Step())
    Result.push_back({Query.ColumnInt64(0), Query.ColumnText(1), Query.IsNull(2) ? 0 : Query.ColumnInt64(2)});
  return Result;
}

std::vector<std::pair<int64_t, QString>> TImageIndex::AllFilePaths() {
  auto Query = FDatabase->Prepare(QStringLiteral("SELECT ID, Path FROM Pliki ORDER BY ID"));
  std::vector<std::pair<int64_t, QString>> Result;
  while (Query.Step())
    Result.emplace_back(Query.ColumnInt64(0), Query.ColumnText(1));
  return Result;
}

// Rows of Pliki with this folder's TableID stay in place, as no foreign key removes them; they
// have to be deleted by ID separately.
void TImageIndex::DeleteFolder(int64_t ID) {
  CheckWritable();
  auto Query = FDatabase->Prepare(QStringLiteral("DELETE FROM Foldery WHERE ID = ?1"));
  Query.Bind(1, ID);
  Query.Execute();
}

void TImageIndex::CheckAndCompact() {
  CheckWritable();
  auto Check = FDatabase->Prepare(QStringLiteral("PRAGMA integrity_check"));
  QStringList Problems;
  // SQLite answers with one row "ok" or with rows that describe the problems. Reading to the end
  // also finishes the statement, which VACUUM needs.
  while (Check.Step())
    if (Check.ColumnText(0) != u"ok")
      Problems.append(Check.ColumnText(0));
  if (!Problems.isEmpty())
    throw EDatabaseError(QStringLiteral("The image index is damaged: ") + Problems.join(QStringLiteral("; ")));
  // SQLite refuses VACUUM inside a transaction, so none may be open on this database when the
  // method is called.
  FDatabase->ExecuteSql(QStringLiteral("VACUUM"));
}
