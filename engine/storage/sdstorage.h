#pragma once
// TsdStorage: a container of named byte streams with an index, a small file system in one file.
// Project files and the document archive inside them are such containers.
//
// File layout (little-endian): "OVZR", version byte 1, flag byte 1, the 64-bit absolute index
// position, then at the index position a 32-bit count and per stream Position (64), Size (64),
// name length L (32) and L bytes of UTF-8 name. Two layouts share this header:
//  - packed (SaveToStream, SaveToFile): a 72-byte text block at 14, the index at 86 and the blocks
//    back to back after it, in index order;
//  - in place (the working store, and every file updated through OpenForUpdate or AutoSave): the
//    index at 14 and the blocks anywhere after the index area, with gaps.
//
// Every public operation runs under the container's own re-entrant lock; re-entering from the
// same thread while an operation runs raises instead of corrupting the state.

#include "platform/core/exception.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QFile;
class QIODevice;

// The first four bytes of every container file.
inline constexpr char StorageSignature[4] = {'O', 'V', 'Z', 'R'};

// Every failure of the container itself: a bad or damaged file, a missing stream, a failed copy.
ORV_DECLARE_EXCEPTION(EStorageError, Exception);
// A file that cannot be opened or created ("Cannot open file ...", "Cannot create file ...").
ORV_DECLARE_EXCEPTION(EFileStreamError, Exception);

struct TsdIndexItem {
  QString Name;
  // The name's bytes as stored in the file (its length is the entry's L). Kept apart from Name
  // so that a name that is not valid UTF-8 is written back unchanged.
  QByteArray NameUtf8;
  // The bytes still lie in the source file of OpenFile, not in the working store.
  bool InSourceFile = false;
  qint64 Position = 0;
  qint64 Size = 0;
};

class TsdStorage {
public:
  static constexpr qint32 DefaultMemoryCache = 20971520;
  static constexpr qint64 CopyBufferSize = 61440;

  TsdStorage();
  virtual ~TsdStorage();
  TsdStorage(const TsdStorage &) = delete;
  TsdStorage &operator=(const TsdStorage &) = delete;

  // Empties the container and starts a new memory working store (a temporary working file is
  // deleted); AutoSave and MemoryCache stay.
  void Clear();
  // Returns once no other thread is inside the container.
  void WaitIdle();

  // Copies the whole file into the working store. A missing file gives an empty container.
  void LoadFromFile(const QString &FileName);
  // Copies the whole stream, from its start, into the working store.
  void LoadFromStream(QIODevice &Stream);
  // Reads only the index of the file and keeps the file open read-only; stream bytes are read
  // from it when a stream is read or the container saved. A missing file gives an empty container.
  void OpenFile(const QString &FileName);
  // Makes the file itself the working store: every later change is written into it in place.
  // A missing file is created empty. An update cut short (crash, full disk) never loses the
  // streams the file held before it; see the commit protocol in sdstorage.cpp.
  void OpenForUpdate(const QString &FileName);
  // Writes the packed layout to a temporary file beside FileName and renames it over FileName
  // once complete; on failure the old file stays as it was and the error is raised. Saving to the
  // working file of OpenForUpdate writes nothing (it is up to date).
  void SaveToFile(const QString &FileName);
  // SaveToFile with one more stream Name after the stored ones (a stored stream of that name is
  // left out), whose bytes Writer writes straight into the new file: the device it gets counts
  // positions from the stream's start, and the stream ends at the highest byte written. A large
  // stream, such as a whole document container, so takes no copy through memory or a working
  // store. Into the working file of OpenForUpdate the stream is stored as WriteStream stores it.
  void SaveToFile(const QString &FileName, const QString &Name, const std::function<void(QIODevice &)> &Writer);
  // Writes the packed layout. The stream must stand at its start: the header is written where it
  // stands and the blocks at absolute offsets.
  void SaveToStream(QIODevice &Stream);

  // A batch of changes committed as one: while a batch is open on a file updated in place,
  // WriteStream, DeleteStream and RenameStream leave the file's index alone (new bytes go only to
  // space no index references), and CommitBatch commits the new index once, so a cut anywhere
  // leaves the streams of before the batch or all of the new ones. A change that fails ends the
  // batch and drops all of it; CancelBatch drops it too. Other working stores change at once.
  void BeginBatch();
  void CommitBatch();
  void CancelBatch();
  bool InBatch() const;

  // Names are compared without regard to case.
  bool StreamExists(const QString &Name);
  // Replaces the whole content of Target (a QBuffer or a file) by the stream and leaves its
  // position at 0. Raises "Stream "<name>" not found in the storage" for a missing name.
  void ReadStream(const QString &Name, QIODevice &Target);
  // A read-only device over the stream's bytes where they lie, for reading a large stream
  // without a copy. It reads under the container's lock (a read while the container is busy
  // fails) and holds while the container is not changed, cleared or destroyed. Raises as
  // ReadStream does for a missing name.
  std::unique_ptr<QIODevice> OpenStream(const QString &Name);
  // Stores the whole of Source (from its start, whatever its position) under Name, replacing a
  // stream of that name. A replaced stream keeps the case of the name it was stored with.
  void WriteStream(const QString &Name, QIODevice &Source);
  // A missing name does nothing.
  void DeleteStream(const QString &Name);
  // A missing old name does nothing; the new name is not tested against the other names.
  void RenameStream(const QString &OldName, const QString &NewName);
  // "TMP", seven random decimal digits and Suffix, not yet used by any stream.
  QString GetUniqueStreamName(const QString &Suffix);
  // True when Name starts with exactly "TMP" (case-sensitive).
  static bool IsTempStreamName(const QString &Name);

  int StreamCount();
  // The name of stream Index, or an empty text when Index is out of range.
  QString GetStreamNames(int Index);
  QString StreamNames(int Index) { return GetStreamNames(Index); }

  // The source file of OpenFile, or the working file of OpenForUpdate; empty otherwise.
  QString Filename() const;
  // Opens the file with OpenForUpdate when AutoSave is set, else with OpenFile.
  void SetFilename(const QString &Value);
  bool AutoSave() const;
  // When changed and Filename is set, reopens that file with OpenForUpdate or OpenFile.
  void SetAutoSave(bool Value);
  qint32 MemoryCache() const;
  // Largest size of the working store in memory; beyond it the store moves to a temporary file.
  void SetMemoryCache(qint32 Value);

protected:
  // The file object that OpenForUpdate opens (not yet open). Tests override it to cut writes short.
  virtual std::unique_ptr<QFile> CreateUpdateFile(const QString &FileName);

private:
  class TGuard;
  class TStreamView;

  // Operations without the lock, shared by the public ones.
  void Reset();
  void DoOpenFile(const QString &FileName);
  void DoOpenForUpdate(const QString &FileName);
  void DoWriteStream(const QString &Name, QIODevice &Source);
  QString DoFilename() const;
  int Find(const QString &Name) const;

  // Working store access. Growth always goes through StoreResize, which spills a memory store
  // into a temporary file beyond MemoryCache.
  qint64 StoreSize() const;
  void StoreResize(qint64 T);
  void StoreWrite(qint64 Pos, const char *Data, qint64 Len);
  void StoreSync();
  bool IsPersistent() const;

  // Copies Len bytes from From at FromPos to To at ToPos through the copy buffer, chunk by chunk
  // from the lowest offset up. Growth of the working store goes through StoreResize.
  void Copy(QIODevice &From, qint64 FromPos, QIODevice &To, qint64 ToPos, qint64 Len);
  QIODevice &ItemDevice(const TsdIndexItem &Item);

  // Index helpers.
  static qint64 EntrySize(const TsdIndexItem &Item) { return 20 + Item.NameUtf8.size(); }
  qint64 IndexAreaEnd() const;
  qint64 EndOfData() const;
  // The first place of S bytes at or above Floor (and the end of the index the store holds)
  // that overlaps no block.
  qint64 FirstFit(qint64 S, qint64 Floor = 0) const;
  void MakeRoom(qint64 P, qint64 S);
  void MoveBlock(qint64 From, qint64 To, qint64 S);
  QByteArray SerializeInPlaceIndex() const;
  void WriteIndexPosition(qint64 Pos);
  void CommitJournal();
  void RewriteIndex(qint64 CutTo);
  void Normalize();
  template <class TBody> void Change(TBody &&Body);
  void RecoverFailedChange(const std::vector<TsdIndexItem> &Before, qint64 IndexPos, qint64 IndexEnd, qint64 Size);
  void ReadIndex(QIODevice &Device, bool InSource);
  void PullSourceItems();
  void WritePacked(QIODevice &Target);
  void WritePackedWith(QIODevice &Target, const QString &Name, const std::function<void(QIODevice &)> &Writer);

  bool FBusy = false;
  bool FAutoSave = false;
  // An open batch, and the store's length when it began.
  bool FBatch = false;
  qint64 FBatchSize = 0;
  mutable std::recursive_mutex FLock;
  qint32 FMemoryCache = DefaultMemoryCache;
  std::unique_ptr<QIODevice> FStore;
  QString FWorkingFileName;
  bool FTemporary = true;
  std::unique_ptr<QFile> FSourceFile;
  QString FSourceFileName;
  std::vector<TsdIndexItem> FIndex;
  std::vector<char> FBuffer;

  // Where the index of the working store currently lies, and the index that a reader of the
  // working file would see (the last one committed there); used to recover from a failed update.
  qint64 FStoreIndexPos = 14;
  qint64 FStoreIndexEnd = 18;
  std::vector<TsdIndexItem> FCommitted;
};
