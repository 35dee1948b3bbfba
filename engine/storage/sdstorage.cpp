#include "engine/storage/sdstorage.h"

#include "platform/core/replacefile.h"
#include "platform/core/savefile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cstring>
#include <unistd.h>

// Commit protocol of an update in place
// -------------------------------------
// While the working store is the container file itself (OpenForUpdate, AutoSave), a reader of the
// file follows the index position at offset 6. Every change is made so that this position always
// names a complete, consistent index whose blocks are intact:
//  1. New bytes go only to space that the index on disk does not reference: gaps, the end of the
//     data, or (for a stream rewritten with no more bytes than before) a scratch copy beyond the
//     physical end of the file, which is then committed before the old block is overwritten.
//  2. The new index is first written as a journal beyond the physical end of the file, synced, and
//     committed by writing its position at offset 6 (8 bytes inside the first sector), synced.
//  3. Only then is the index written at 14 (its space holds no block of the journal's index) and
//     offset 6 switched back to 14, each step synced; finally the journal is cut off again.
// A cut at any point therefore leaves a file that opens with either the streams it held before the
// operation or the complete new ones. File stores are unbuffered, so a write that fails (a full
// disk) fails where it is made, never at a later flush; a failed change reads the index back from
// the file (the one a reader would see) and cuts the file back to its old length, beyond which
// that index references nothing. A file left pointing at a journal is put back into the
// in-place layout by the next change. Memory and temporary working stores are not persistent and
// skip the journal; their in-memory index is the authority and is restored when a change fails.

namespace {

constexpr const char (&Signature)[4] = StorageSignature;
constexpr qint64 HeaderSize = 14;
constexpr qint64 IndexPositionOffset = 6;
constexpr qint64 InPlaceIndexPos = 14;
constexpr qint64 PackedIndexPos = 86;
constexpr int TextBlockSize = 72;
// The first block stored into an empty working store lies at this offset plus the entries of the
// index, which leaves room for the index to grow.
constexpr qint64 FirstBlockBase = 524;
constexpr qint64 EntryHeaderSize = 20;

[[noreturn]] void Fail(const char *Message) { throw EStorageError(QString::fromUtf8(Message)); }
[[noreturn]] void FailCorrupt() { Fail("Storage file is corrupted"); }

void PutLE(QByteArray &B, quint64 V, int Bytes) {
  for (int i = 0; i < Bytes; ++i)
    B.append(char((V >> (8 * i)) & 0xFF));
}

quint64 GetLE(const char *P, int Bytes) {
  quint64 V = 0;
  for (int i = 0; i < Bytes; ++i)
    V |= quint64(quint8(P[i])) << (8 * i);
  return V;
}

void Seek(QIODevice &D, qint64 Pos, const char *Message) {
  if (!D.seek(Pos)) Fail(Message);
}

void ReadExact(QIODevice &D, char *Buf, qint64 Len) {
  while (Len > 0) {
    const qint64 N = D.read(Buf, Len);
    if (N <= 0) Fail("Stream read error");
    Buf += N;
    Len -= N;
  }
}

void WriteExact(QIODevice &D, const char *Buf, qint64 Len) {
  if (Len > 0 && D.write(Buf, Len) != Len) Fail("Stream write error");
}

// Gives a target stream the size S, so that writing S bytes from 0 replaces its whole content.
void SetDeviceSize(QIODevice &D, qint64 S) {
  Seek(D, 0, "Stream write error");
  if (auto *B = qobject_cast<QBuffer *>(&D)) {
    // Not cleared: the copy that follows writes every byte (a page stream is megabytes).
    B->buffer().resize(S);
  } else if (auto *F = qobject_cast<QFileDevice *>(&D)) {
    if (!F->resize(S)) Fail("Stream write error");
  }
}

QByteArray TextBlock() {
  QByteArray B("\r\nCreated with Orvatia - Info: www.orvatia.com\r\n");
  B.resize(TextBlockSize, '\0');
  return B;
}

// Two paths name the same file: canonical paths when both exist (symbolic links resolved),
// otherwise the cleaned absolute paths. Case counts: the file system tells names apart by it.
bool SameFile(const QString &A, const QString &B) {
  const QFileInfo FA(A), FB(B);
  if (FA.exists() && FB.exists()) return FA.canonicalFilePath() == FB.canonicalFilePath();
  return QDir::cleanPath(FA.absoluteFilePath()) == QDir::cleanPath(FB.absoluteFilePath());
}

// One stream of a packed container: its name, size and, once laid out, its position.
struct TPackedEntry {
  QByteArray NameUtf8;
  qint64 Size = 0;
  qint64 Position = 0;
};

// The packed header and index of Entries, with their blocks back to back after the index in
// entry order (each entry's Position is set).
QByteArray PackedHead(std::vector<TPackedEntry> &Entries) {
  qint64 Next = PackedIndexPos + 4;
  for (const auto &E : Entries)
    Next += EntryHeaderSize + E.NameUtf8.size();
  QByteArray Head(Signature, 4);
  Head.append(char(1)).append(char(1));
  PutLE(Head, quint64(PackedIndexPos), 8);
  Head.append(TextBlock());
  PutLE(Head, quint32(Entries.size()), 4);
  for (auto &E : Entries) {
    E.Position = Next;
    PutLE(Head, quint64(Next), 8);
    PutLE(Head, quint64(E.Size), 8);
    PutLE(Head, quint32(E.NameUtf8.size()), 4);
    Head.append(E.NameUtf8);
    Next += E.Size;
  }
  return Head;
}

// The bytes of Base from Offset on, as a device of their own whose size is the highest byte
// written: a stream written in place inside a larger file.
class TOffsetDevice : public QIODevice {
public:
  TOffsetDevice(QIODevice &Base, qint64 Offset) : FBase(Base), FOffset(Offset) {
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return false; }
  qint64 size() const override { return FEnd; }

protected:
  qint64 readData(char *, qint64) override { return -1; }
  qint64 writeData(const char *Data, qint64 Len) override {
    const qint64 At = pos();
    if (!FBase.seek(FOffset + At)) return -1;
    const qint64 N = FBase.write(Data, Len);
    if (N > 0) FEnd = std::max(FEnd, At + N);
    return N;
  }

private:
  QIODevice &FBase;
  const qint64 FOffset;
  qint64 FEnd = 0;
};

// A temporary file opened without Qt's write buffer.
class TUnbufferedTemporaryFile : public QTemporaryFile {
public:
  using QTemporaryFile::QTemporaryFile;
  bool OpenUnbuffered() { return open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
};

} // namespace

// Takes the lock and marks the container busy for one public operation. Entering again from the
// same thread (from a callback of a stream) raises without holding the lock.
class TsdStorage::TGuard {
public:
  explicit TGuard(TsdStorage &S) : FS(S) {
    FS.FLock.lock();
    if (FS.FBusy) {
      FS.FLock.unlock();
      Fail("Warning: recursive call to sdStorage from event");
    }
    FS.FBusy = true;
  }
  ~TGuard() {
    FS.FBusy = false;
    FS.FLock.unlock();
  }
  TGuard(const TGuard &) = delete;
  TGuard &operator=(const TGuard &) = delete;

private:
  TsdStorage &FS;
};

TsdStorage::TsdStorage() : FBuffer(CopyBufferSize) { Reset(); }

TsdStorage::~TsdStorage() = default;

std::unique_ptr<QFile> TsdStorage::CreateUpdateFile(const QString &FileName) {
  return std::make_unique<QFile>(FileName);
}

void TsdStorage::Reset() {
  // Closing a QTemporaryFile deletes it; the file of OpenForUpdate is a plain QFile and stays.
  FStore.reset();
  FSourceFile.reset();
  FWorkingFileName.clear();
  FSourceFileName.clear();
  FIndex.clear();
  FCommitted.clear();
  FBatch = false;
  FTemporary = true;
  auto Memory = std::make_unique<QBuffer>();
  Memory->open(QIODevice::ReadWrite);
  FStore = std::move(Memory);
  FStoreIndexPos = InPlaceIndexPos;
  FStoreIndexEnd = InPlaceIndexPos + 4;
}

void TsdStorage::Clear() {
  TGuard G(*this);
  Reset();
}

void TsdStorage::WaitIdle() { std::lock_guard<std::recursive_mutex> L(FLock); }

int TsdStorage::Find(const QString &Name) const {
  for (size_t i = 0; i < FIndex.size(); ++i)
    if (FIndex[i].Name.compare(Name, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

bool TsdStorage::IsPersistent() const { return !FTemporary; }

qint64 TsdStorage::StoreSize() const { return FStore->size(); }

void TsdStorage::StoreResize(qint64 T) {
  const qint64 Current = StoreSize();
  if (T == Current) return;
  auto *Memory = qobject_cast<QBuffer *>(FStore.get());
  if (Memory && T > Current && T > FMemoryCache) {
    // Spill: the store moves into a temporary file and stays there. On failure the memory store
    // is kept as it was (the QTemporaryFile removes itself).
    auto Temp = std::make_unique<TUnbufferedTemporaryFile>(QDir::tempPath() + QStringLiteral("/~DTPXXXXXX.tmp"));
    if (!Temp->OpenUnbuffered()) Fail("Unable to create temporary file");
    const QByteArray &Data = Memory->buffer();
    if (Temp->write(Data) != Data.size()) Fail("Unable to create temporary file");
    FWorkingFileName = Temp->fileName();
    FStore = std::move(Temp);
    Memory = nullptr;
  }
  if (Memory) {
    Memory->buffer().resize(T, '\0');
  } else if (!static_cast<QFileDevice *>(FStore.get())->resize(T)) {
    Fail("Stream write error");
  }
}

void TsdStorage::StoreWrite(qint64 Pos, const char *Data, qint64 Len) {
  if (Pos + Len > StoreSize()) StoreResize(Pos + Len);
  Seek(*FStore, Pos, "Stream write error");
  WriteExact(*FStore, Data, Len);
}

void TsdStorage::StoreSync() {
  if (!IsPersistent()) return;
  auto *F = static_cast<QFileDevice *>(FStore.get());
  if (!F->flush() || ::fsync(F->handle()) != 0) Fail("Stream write error");
}

void TsdStorage::Copy(QIODevice &From, qint64 FromPos, QIODevice &To, qint64 ToPos, qint64 Len) {
  if (auto *B = qobject_cast<QBuffer *>(&To); B && &From != &To && ToPos >= 0 && Len > 0 && ToPos + Len <= B->size()) {
    // Within a buffer's bytes the copy reads straight into its memory, not through FBuffer.
    Seek(From, FromPos, "Stream read error");
    ReadExact(From, B->buffer().data() + ToPos, Len);
    Seek(To, ToPos + Len, "Stream write error");
    return;
  }
  for (qint64 Done = 0; Done < Len;) {
    const qint64 N = std::min<qint64>(CopyBufferSize, Len - Done);
    Seek(From, FromPos + Done, "Stream read error");
    ReadExact(From, FBuffer.data(), N);
    Seek(To, ToPos + Done, "Stream write error");
    WriteExact(To, FBuffer.data(), N);
    Done += N;
  }
}

QIODevice &TsdStorage::ItemDevice(const TsdIndexItem &Item) {
  return Item.InSourceFile ? static_cast<QIODevice &>(*FSourceFile) : *FStore;
}

qint64 TsdStorage::IndexAreaEnd() const {
  qint64 E = InPlaceIndexPos + 4;
  for (const auto &It : FIndex)
    E += EntrySize(It);
  return E;
}

qint64 TsdStorage::EndOfData() const {
  qint64 End = IndexPositionOffset;
  bool Any = false;
  for (const auto &It : FIndex)
    if (!It.InSourceFile) {
      End = Any ? std::max(End, It.Position + It.Size) : It.Position + It.Size;
      Any = true;
    }
  return Any ? End : IndexPositionOffset;
}

qint64 TsdStorage::FirstFit(qint64 S, qint64 Floor) const {
  std::vector<const TsdIndexItem *> Blocks;
  for (const auto &It : FIndex)
    if (!It.InSourceFile) Blocks.push_back(&It);
  // In a file updated in place, the blocks of the index the file names stay intact until the
  // next commit, even those the change has given up.
  if (IsPersistent())
    for (const auto &It : FCommitted)
      if (!It.InSourceFile) Blocks.push_back(&It);
  if (Blocks.empty()) {
    qint64 P = FirstBlockBase;
    for (const auto &It : FIndex)
      P += EntrySize(It);
    return P;
  }
  std::stable_sort(Blocks.begin(), Blocks.end(),
                   [](const TsdIndexItem *A, const TsdIndexItem *B) { return A->Position < B->Position; });
  // A gap is measured from the highest end reached so far, not from the end of the block just
  // before, so that empty streams and damaged indexes (overlapping blocks) never make a place
  // inside another block. No place lies below the end of the index the store holds now (which
  // also keeps the header intact); every block of a valid store lies above it already, so this
  // only guards damaged files.
  Floor = std::max(Floor, FStoreIndexEnd);
  qint64 Reached = Blocks[0]->Position + Blocks[0]->Size;
  for (size_t i = 1; i < Blocks.size(); ++i) {
    if (Blocks[i]->Position - std::max(Reached, Floor) >= S) return std::max(Reached, Floor);
    Reached = std::max(Reached, Blocks[i]->Position + Blocks[i]->Size);
  }
  return std::max(Reached, Floor);
}

void TsdStorage::MakeRoom(qint64 P, qint64 S) {
  if (P + S > EndOfData()) StoreResize(P + S);
  if (P + S > StoreSize()) StoreResize(P + S);
}

void TsdStorage::MoveBlock(qint64 From, qint64 To, qint64 S) {
  if (To > From && To < From + S) Fail("Blocks overlap in copying action");
  Copy(*FStore, From, *FStore, To, S);
}

QByteArray TsdStorage::SerializeInPlaceIndex() const {
  QByteArray B;
  qint32 Count = 0;
  for (const auto &It : FIndex)
    if (!It.InSourceFile) ++Count;
  PutLE(B, quint32(Count), 4);
  for (const auto &It : FIndex) {
    if (It.InSourceFile) continue;
    PutLE(B, quint64(It.Position), 8);
    PutLE(B, quint64(It.Size), 8);
    PutLE(B, quint32(It.NameUtf8.size()), 4);
    B.append(It.NameUtf8);
  }
  return B;
}

void TsdStorage::WriteIndexPosition(qint64 Pos) {
  QByteArray B;
  PutLE(B, quint64(Pos), 8);
  StoreWrite(IndexPositionOffset, B.constData(), B.size());
}

// Writes the current index as a journal beyond the physical end and commits it (persistent
// stores only). The caller keeps every block of that index intact until the next commit.
void TsdStorage::CommitJournal() {
  if (!IsPersistent()) return;
  const QByteArray Index = SerializeInPlaceIndex();
  const qint64 J = StoreSize();
  StoreWrite(J, Index.constData(), Index.size());
  StoreSync();
  WriteIndexPosition(J);
  StoreSync();
  FStoreIndexPos = J;
  FStoreIndexEnd = J + Index.size();
  FCommitted = FIndex;
}

void TsdStorage::RewriteIndex(qint64 CutTo) {
  const qint64 E = IndexAreaEnd();
  // Empty streams occupy no bytes and are never moved; one the index has grown over only takes
  // the end of the index area as its position, so that no gap is ever measured from inside it.
  for (auto &It : FIndex)
    if (!It.InSourceFile && It.Size == 0 && It.Position < E) It.Position = E;
  for (;;) {
    TsdIndexItem *Low = nullptr;
    for (auto &It : FIndex)
      if (!It.InSourceFile && It.Size > 0 && It.Position < E && (!Low || It.Position < Low->Position)) Low = &It;
    if (!Low) break;
    // A block goes straight above the new index area, clear of every block of the index the
    // file names too, so each block moves once and the loop ends.
    const qint64 P = FirstFit(Low->Size, E);
    MakeRoom(P, Low->Size);
    MoveBlock(Low->Position, P, Low->Size);
    Low->Position = P;
  }
  const qint64 Before = StoreSize();
  CommitJournal();
  const QByteArray Index = SerializeInPlaceIndex();
  StoreWrite(InPlaceIndexPos, Index.constData(), Index.size());
  StoreSync();
  WriteIndexPosition(InPlaceIndexPos);
  StoreSync();
  FStoreIndexPos = InPlaceIndexPos;
  FStoreIndexEnd = InPlaceIndexPos + Index.size();
  FCommitted = FIndex;
  // Never below a block: the moves above may have placed one beyond the requested size.
  const qint64 Target = std::max({CutTo < 0 ? Before : CutTo, EndOfData(), FStoreIndexEnd});
  if (StoreSize() > Target) StoreResize(Target);
}

void TsdStorage::Normalize() { RewriteIndex(EndOfData()); }

// Runs one change of the index and the data. A failure restores the index that the working store
// holds (in a persistent store the one its file names, else the index as it was before) and gives
// the store back the length it had, so a full disk stays no fuller.
template <class TBody> void TsdStorage::Change(TBody &&Body) {
  const std::vector<TsdIndexItem> Before = FIndex;
  const qint64 BeforeIndexPos = FStoreIndexPos, BeforeIndexEnd = FStoreIndexEnd;
  const qint64 BeforeSize = FBatch ? FBatchSize : StoreSize();
  try {
    if (IsPersistent() && !FBatch && FStoreIndexPos != InPlaceIndexPos) Normalize();
    Body();
  } catch (...) {
    FBatch = false;
    RecoverFailedChange(Before, BeforeIndexPos, BeforeIndexEnd, BeforeSize);
    throw;
  }
}

void TsdStorage::BeginBatch() {
  TGuard G(*this);
  if (FBatch || !IsPersistent()) return;
  Change([&] {}); // puts a file left pointing at a journal back into the in-place layout
  FBatch = true;
  FBatchSize = StoreSize();
}

void TsdStorage::CommitBatch() {
  TGuard G(*this);
  if (!FBatch) return;
  Change([&] { RewriteIndex(EndOfData()); });
  FBatch = false;
}

bool TsdStorage::InBatch() const {
  std::lock_guard<std::recursive_mutex> L(FLock);
  return FBatch;
}

void TsdStorage::CancelBatch() {
  TGuard G(*this);
  if (!FBatch) return;
  FBatch = false;
  RecoverFailedChange(FCommitted, FStoreIndexPos, FStoreIndexEnd, FBatchSize);
}

void TsdStorage::RecoverFailedChange(const std::vector<TsdIndexItem> &Before, qint64 IndexPos, qint64 IndexEnd,
                                     qint64 Size) {
  if (!IsPersistent()) {
    FIndex = Before;
    FStoreIndexPos = IndexPos;
    FStoreIndexEnd = IndexEnd;
  } else {
    // The file is the authority: a write may have failed after the commit it belonged to.
    try {
      ReadIndex(*FStore, false);
    } catch (const Exception &) {
      FIndex = FCommitted;
    }
  }
  // Never below a block or the index the store names; bytes beyond both are unreferenced.
  const qint64 Target = std::max({Size, EndOfData(), FStoreIndexEnd});
  try {
    if (StoreSize() > Target) StoreResize(Target);
  } catch (const Exception &) {
    // The first error is the one reported; the file stays readable either way.
  }
}

void TsdStorage::ReadIndex(QIODevice &Device, bool InSource) {
  const qint64 DevSize = Device.size();
  char Header[HeaderSize];
  const qint64 Got = std::min<qint64>(DevSize, HeaderSize);
  Seek(Device, 0, "Stream read error");
  ReadExact(Device, Header, Got);
  if (Got < 4 || memcmp(Header, Signature, 4) != 0) Fail("File is not a storage file");
  if (Got < 5) FailCorrupt();
  if (quint8(Header[4]) > 1) Fail("File is wrong (future) version");
  if (Got < HeaderSize) FailCorrupt();
  const qint64 Pos = qint64(GetLE(Header + IndexPositionOffset, 8));
  // Every number is checked against the bytes that are really there before it is used, so a
  // damaged file can neither seek outside itself nor make the reader allocate more than it holds.
  if (Pos < HeaderSize || Pos > DevSize - 4) FailCorrupt();
  char Buf[EntryHeaderSize];
  Seek(Device, Pos, "Stream read error");
  ReadExact(Device, Buf, 4);
  const qint32 Count = qint32(GetLE(Buf, 4));
  qint64 Cursor = Pos + 4;
  if (Count < 0 || Count > (DevSize - Cursor) / EntryHeaderSize) FailCorrupt();
  std::vector<TsdIndexItem> Index;
  for (qint32 i = 0; i < Count; ++i) {
    if (DevSize - Cursor < EntryHeaderSize) FailCorrupt();
    ReadExact(Device, Buf, EntryHeaderSize);
    Cursor += EntryHeaderSize;
    TsdIndexItem It;
    It.Position = qint64(GetLE(Buf, 8));
    It.Size = qint64(GetLE(Buf + 8, 8));
    const qint32 L = qint32(GetLE(Buf + 16, 4));
    if (It.Position < 0 || It.Size < 0 || It.Position > DevSize || It.Size > DevSize - It.Position || L < 0 ||
        L > DevSize - Cursor)
      FailCorrupt();
    It.NameUtf8.resize(L);
    ReadExact(Device, It.NameUtf8.data(), L);
    Cursor += L;
    It.Name = QString::fromUtf8(It.NameUtf8);
    It.InSourceFile = InSource;
    Index.push_back(std::move(It));
  }
  FIndex = std::move(Index);
  if (!InSource) {
    FStoreIndexPos = Pos;
    FStoreIndexEnd = Cursor;
    FCommitted = FIndex;
  }
}

void TsdStorage::LoadFromFile(const QString &FileName) {
  TGuard G(*this);
  Reset();
  if (!QFileInfo::exists(FileName)) return;
  TReplacingFile::RemoveStaleTemporaries(FileName);
  try {
    // Others may go on reading and writing the file; it is copied whole.
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
      throw EFileStreamError(QStringLiteral("Cannot open file \"%1\"").arg(FileName));
    const qint64 Size = File.size();
    StoreResize(Size);
    Copy(File, 0, *FStore, 0, Size);
    ReadIndex(*FStore, false);
  } catch (...) {
    Reset();
    throw;
  }
}

void TsdStorage::LoadFromStream(QIODevice &Stream) {
  TGuard G(*this);
  Reset();
  try {
    if (!Stream.isReadable() || Stream.isSequential()) Fail("Stream read error");
    const qint64 Size = Stream.size();
    StoreResize(Size);
    Copy(Stream, 0, *FStore, 0, Size);
    ReadIndex(*FStore, false);
  } catch (...) {
    Reset();
    throw;
  }
}

void TsdStorage::DoOpenFile(const QString &FileName) {
  Reset();
  if (!QFileInfo::exists(FileName)) return;
  TReplacingFile::RemoveStaleTemporaries(FileName);
  try {
    auto File = std::make_unique<QFile>(FileName);
    if (!File->open(QIODevice::ReadOnly))
      throw EFileStreamError(QStringLiteral("Cannot open file \"%1\"").arg(FileName));
    ReadIndex(*File, true);
    FSourceFile = std::move(File);
    FSourceFileName = FileName;
    // The working store starts as bytes 0 to 5 and an in-place index with no entries.
    QByteArray Head(Signature, 4);
    Head.append(char(1)).append(char(1));
    PutLE(Head, quint64(InPlaceIndexPos), 8);
    PutLE(Head, 0, 4);
    StoreWrite(0, Head.constData(), Head.size());
    FStoreIndexPos = InPlaceIndexPos;
    FStoreIndexEnd = Head.size();
  } catch (...) {
    Reset();
    throw;
  }
}

void TsdStorage::OpenFile(const QString &FileName) {
  TGuard G(*this);
  DoOpenFile(FileName);
}

void TsdStorage::DoOpenForUpdate(const QString &FileName) {
  Reset();
  try {
    const bool Exists = QFileInfo::exists(FileName);
    auto File = CreateUpdateFile(FileName);
    if (!File->open(QIODevice::ReadWrite | QIODevice::Unbuffered))
      throw EFileStreamError(
          (Exists ? QStringLiteral("Cannot open file \"%1\"") : QStringLiteral("Cannot create file \"%1\""))
              .arg(FileName));
    FStore = std::move(File);
    FTemporary = false;
    FWorkingFileName = FileName;
    if (Exists) {
      ReadIndex(*FStore, false);
    } else {
      QByteArray Head(Signature, 4);
      Head.append(char(1)).append(char(1));
      PutLE(Head, quint64(InPlaceIndexPos), 8);
      PutLE(Head, 0, 4);
      StoreWrite(0, Head.constData(), Head.size());
      StoreSync();
      FStoreIndexPos = InPlaceIndexPos;
      FStoreIndexEnd = Head.size();
    }
  } catch (...) {
    Reset();
    throw;
  }
}

void TsdStorage::OpenForUpdate(const QString &FileName) {
  TGuard G(*this);
  DoOpenForUpdate(FileName);
}

void TsdStorage::WritePacked(QIODevice &Target) {
  std::vector<TPackedEntry> Entries;
  Entries.reserve(FIndex.size());
  for (const auto &It : FIndex)
    Entries.push_back({It.NameUtf8, It.Size});
  const QByteArray Head = PackedHead(Entries);
  WriteExact(Target, Head.constData(), Head.size());
  for (size_t i = 0; i < FIndex.size(); ++i)
    Copy(ItemDevice(FIndex[i]), FIndex[i].Position, Target, Entries[i].Position, FIndex[i].Size);
}

// The stored blocks first, then Writer's stream after them, and the header last, once that
// stream's size is known.
void TsdStorage::WritePackedWith(QIODevice &Target, const QString &Name,
                                 const std::function<void(QIODevice &)> &Writer) {
  std::vector<const TsdIndexItem *> Kept;
  std::vector<TPackedEntry> Entries;
  for (const auto &It : FIndex)
    if (It.Name.compare(Name, Qt::CaseInsensitive) != 0) {
      Kept.push_back(&It);
      Entries.push_back({It.NameUtf8, It.Size});
    }
  Entries.push_back({Name.toUtf8(), 0});
  PackedHead(Entries);
  for (size_t i = 0; i < Kept.size(); ++i)
    Copy(ItemDevice(*Kept[i]), Kept[i]->Position, Target, Entries[i].Position, Kept[i]->Size);
  TOffsetDevice Stream(Target, Entries.back().Position);
  Writer(Stream);
  Entries.back().Size = Stream.size();
  const QByteArray Head = PackedHead(Entries);
  Seek(Target, 0, "Stream write error");
  WriteExact(Target, Head.constData(), Head.size());
}

void TsdStorage::SaveToStream(QIODevice &Stream) {
  TGuard G(*this);
  if (!Stream.isWritable()) Fail("Stream write error");
  WritePacked(Stream);
}

void TsdStorage::PullSourceItems() {
  Change([&] {
    for (auto &It : FIndex) {
      if (!It.InSourceFile) continue;
      const qint64 P = FirstFit(It.Size);
      MakeRoom(P, It.Size);
      Copy(*FSourceFile, It.Position, *FStore, P, It.Size);
      It.Position = P;
      It.InSourceFile = false;
    }
    RewriteIndex(-1);
  });
  FSourceFile.reset();
  FSourceFileName.clear();
}

void TsdStorage::SaveToFile(const QString &FileName) {
  TGuard G(*this);
  if (!FWorkingFileName.isEmpty() && SameFile(FileName, FWorkingFileName)) return;
  if (!FSourceFileName.isEmpty() && SameFile(FileName, FSourceFileName)) PullSourceItems();
  // The packed copy goes to a temporary file in the same folder that replaces the old file only
  // once it is complete and synced; one left by a killed save is removed by the next save or open.
  TReplacingFile Out(FileName);
  if (!Out.Open()) throw EFileStreamError(QStringLiteral("Cannot create file \"%1\"").arg(FileName));
  WritePacked(Out.File());
  if (!Out.Commit()) throw EFileStreamError(QStringLiteral("Cannot create file \"%1\"").arg(FileName));
}

void TsdStorage::SaveToFile(const QString &FileName, const QString &Name,
                            const std::function<void(QIODevice &)> &Writer) {
  TGuard G(*this);
  if (!FWorkingFileName.isEmpty() && SameFile(FileName, FWorkingFileName)) {
    TUnbufferedTemporaryFile Staged(QDir::tempPath() + QStringLiteral("/~DTPXXXXXX.tmp"));
    if (!Staged.OpenUnbuffered()) Fail("Unable to create temporary file");
    Writer(Staged);
    DoWriteStream(Name, Staged);
    return;
  }
  if (!FSourceFileName.isEmpty() && SameFile(FileName, FSourceFileName)) PullSourceItems();
  TReplacingFile Out(FileName);
  if (!Out.Open()) throw EFileStreamError(QStringLiteral("Cannot create file \"%1\"").arg(FileName));
  WritePackedWith(Out.File(), Name, Writer);
  if (!Out.Commit()) throw EFileStreamError(QStringLiteral("Cannot create file \"%1\"").arg(FileName));
}

bool TsdStorage::StreamExists(const QString &Name) {
  TGuard G(*this);
  return Find(Name) >= 0;
}

void TsdStorage::ReadStream(const QString &Name, QIODevice &Target) {
  TGuard G(*this);
  const int I = Find(Name);
  if (I < 0) throw EStorageError(QStringLiteral("Stream \"%1\" not found in the storage").arg(Name));
  if (!Target.isWritable() || Target.isSequential()) Fail("Stream write error");
  const TsdIndexItem &It = FIndex[size_t(I)];
  SetDeviceSize(Target, It.Size);
  Copy(ItemDevice(It), It.Position, Target, 0, It.Size);
  Seek(Target, 0, "Stream write error");
}

class TsdStorage::TStreamView : public QIODevice {
public:
  TStreamView(TsdStorage &Storage, const TsdIndexItem &Item)
      : FStorage(Storage), FInSource(Item.InSourceFile), FStart(Item.Position), FSize(Item.Size) {
    // A stream in the source file is read through a handle of its own, without the
    // container's lock: whoever reads it may hold other locks (the document its store's, while
    // copying it in), and a save takes the container's lock before those.
    if (FInSource && !Storage.FSourceFileName.isEmpty()) {
      auto own = std::make_unique<QFile>(Storage.FSourceFileName);
      if (own->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) FOwnFile = std::move(own);
    }
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return false; }
  qint64 size() const override { return FSize; }
  bool seek(qint64 Pos) override {
    if (Pos < 0 || Pos > FSize || !QIODevice::seek(Pos)) return false;
    FOffset = Pos;
    return true;
  }

protected:
  qint64 readData(char *Data, qint64 MaxSize) override {
    const qint64 N = std::min(MaxSize, FSize - FOffset);
    if (N <= 0) return 0;
    if (FOwnFile) {
      if (!FOwnFile->seek(FStart + FOffset)) return -1;
      const qint64 got = FOwnFile->read(Data, N);
      if (got > 0) FOffset += got;
      return got;
    }
    std::lock_guard<std::recursive_mutex> lock(FStorage.FLock);
    if (FStorage.FBusy) return -1;
    QIODevice *device = FInSource ? static_cast<QIODevice *>(FStorage.FSourceFile.get()) : FStorage.FStore.get();
    if (!device || !device->seek(FStart + FOffset)) return -1;
    const qint64 got = device->read(Data, N);
    if (got > 0) FOffset += got;
    return got;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

private:
  TsdStorage &FStorage;
  const bool FInSource;
  const qint64 FStart, FSize;
  std::unique_ptr<QFile> FOwnFile;
  qint64 FOffset = 0;
};

std::unique_ptr<QIODevice> TsdStorage::OpenStream(const QString &Name) {
  TGuard G(*this);
  const int I = Find(Name);
  if (I < 0) throw EStorageError(QStringLiteral("Stream \"%1\" not found in the storage").arg(Name));
  return std::make_unique<TStreamView>(*this, FIndex[size_t(I)]);
}

void TsdStorage::WriteStream(const QString &Name, QIODevice &Source) {
  TGuard G(*this);
  DoWriteStream(Name, Source);
}

void TsdStorage::DoWriteStream(const QString &Name, QIODevice &Source) {
  if (!Source.isReadable() || Source.isSequential()) Fail("Stream read error");
  const qint64 S = Source.size();
  Change([&] {
    const int I = Find(Name);
    if (FBatch) {
      // The stream's new bytes go to a new place; its old block stays until the commit.
      const qint64 P = FirstFit(S);
      MakeRoom(P, S);
      Copy(Source, 0, *FStore, P, S);
      if (I < 0) {
        FIndex.push_back(TsdIndexItem{Name, Name.toUtf8(), false, P, S});
      } else {
        FIndex[size_t(I)].Position = P;
        FIndex[size_t(I)].Size = S;
      }
    } else if (I < 0 || FIndex[size_t(I)].InSourceFile) {
      const qint64 P = FirstFit(S);
      MakeRoom(P, S);
      Copy(Source, 0, *FStore, P, S);
      TsdIndexItem Item{Name, Name.toUtf8(), false, P, S};
      if (I < 0)
        FIndex.push_back(std::move(Item));
      else
        FIndex[size_t(I)] = std::move(Item);
      RewriteIndex(-1);
    } else if (S > FIndex[size_t(I)].Size) {
      // The old block still counts as occupied while the new place is sought; it becomes a gap.
      const qint64 P = FirstFit(S);
      MakeRoom(P, S);
      Copy(Source, 0, *FStore, P, S);
      FIndex[size_t(I)].Position = P;
      FIndex[size_t(I)].Size = S;
      RewriteIndex(-1);
    } else {
      // The stream stays in its block. The new bytes are staged beyond the end first (and, in a
      // persistent store, committed there), so that a failing source or a cut write never leaves
      // the old block half overwritten.
      const qint64 Home = FIndex[size_t(I)].Position;
      const qint64 Stage = StoreSize();
      StoreResize(Stage + S);
      Copy(Source, 0, *FStore, Stage, S);
      FIndex[size_t(I)].Position = Stage;
      FIndex[size_t(I)].Size = S;
      CommitJournal();
      MoveBlock(Stage, Home, S);
      FIndex[size_t(I)].Position = Home;
      RewriteIndex(Stage);
    }
  });
}

void TsdStorage::DeleteStream(const QString &Name) {
  TGuard G(*this);
  const int I = Find(Name);
  if (I < 0) return;
  Change([&] {
    FIndex.erase(FIndex.begin() + I);
    if (!FBatch) RewriteIndex(EndOfData());
  });
}

void TsdStorage::RenameStream(const QString &OldName, const QString &NewName) {
  TGuard G(*this);
  const int I = Find(OldName);
  if (I < 0) return;
  Change([&] {
    FIndex[size_t(I)].Name = NewName;
    FIndex[size_t(I)].NameUtf8 = NewName.toUtf8();
    if (!FBatch) RewriteIndex(-1);
  });
}

QString TsdStorage::GetUniqueStreamName(const QString &Suffix) {
  TGuard G(*this);
  for (;;) {
    const QString Name =
        QStringLiteral("TMP%1").arg(QRandomGenerator::global()->bounded(10000000), 7, 10, QLatin1Char('0')) + Suffix;
    if (Find(Name) < 0) return Name;
  }
}

bool TsdStorage::IsTempStreamName(const QString &Name) { return Name.startsWith(QLatin1String("TMP")); }

int TsdStorage::StreamCount() {
  TGuard G(*this);
  return int(FIndex.size());
}

QString TsdStorage::GetStreamNames(int Index) {
  TGuard G(*this);
  if (Index < 0 || Index >= int(FIndex.size())) return QString();
  return FIndex[size_t(Index)].Name;
}

QString TsdStorage::DoFilename() const {
  if (!FSourceFileName.isEmpty()) return FSourceFileName;
  return FTemporary ? QString() : FWorkingFileName;
}

QString TsdStorage::Filename() const {
  std::lock_guard<std::recursive_mutex> L(FLock);
  return DoFilename();
}

void TsdStorage::SetFilename(const QString &Value) {
  TGuard G(*this);
  if (Value == DoFilename()) return;
  if (FAutoSave)
    DoOpenForUpdate(Value);
  else
    DoOpenFile(Value);
}

bool TsdStorage::AutoSave() const {
  std::lock_guard<std::recursive_mutex> L(FLock);
  return FAutoSave;
}

void TsdStorage::SetAutoSave(bool Value) {
  TGuard G(*this);
  if (Value == FAutoSave) return;
  FAutoSave = Value;
  const QString Name = DoFilename();
  if (Name.isEmpty()) return;
  if (Value)
    DoOpenForUpdate(Name);
  else
    DoOpenFile(Name);
}

qint32 TsdStorage::MemoryCache() const {
  std::lock_guard<std::recursive_mutex> L(FLock);
  return FMemoryCache;
}

void TsdStorage::SetMemoryCache(qint32 Value) {
  TGuard G(*this);
  if (Value == FMemoryCache) return;
  FMemoryCache = Value;
  const qint64 Target = std::max(EndOfData(), FStoreIndexEnd);
  if (StoreSize() > Target) StoreResize(Target);
}
