/*
 * Moves a picture between its stored form, its encoded bytes and its decoded form, going up on
 * demand and down when memory is given back. SetState drives this: LoadData fills the bytes,
 * Decode turns them into a bitmap or other picture, and DropBitmap and DropData go back, encoding
 * and writing pending changes first. BitmapModified marks a bitmap newer than the bytes,
 * DataModified marks bytes newer than the storage, and the order of the steps protects whichever
 * is newest. Methods nest their guards on the one resource lock, so that lock has to be
 * re-entrant. A registry at the end creates resources by class name.
 */
#include "engine/pictures/resource.h"
#include "platform/core/savefile.h"

#include "engine/pictures/resourcethread.h"
#include "engine/pictures/viewdecode.h"
#include "engine/storage/archive.h"
#include "engine/storage/xmlfactory.h"
#include "platform/core/folders.h"
#include "platform/xml/nativexml.h"
#include "platform/xml/xmlnode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <mutex>
#include <vector>

// SaveToXml writes these names and LoadFromXml compares against them, so changing one makes
// documents already saved lose their storage kind.
QString StorageKindName(TdtpStorageKind Kind) {
  switch (Kind) {
  case skNone: return QStringLiteral("None");
  case skExternal: return QStringLiteral("External");
  case skArchive: return QStringLiteral("Archive");
  case skEmbedded: return QStringLiteral("Embedded");
  }
  return QString();
}

namespace {
std::mutex IncompleteHandlerLock;
// The handler is a function-local static, constructed on first use, so it exists however early it
// is set.
TIncompletePictureHandler &IncompleteHandler() {
  static TIncompletePictureHandler Handler;
  return Handler;
}
} // namespace

// The mutex is not recursive and DecodeEnded holds it while the handler runs, so a handler must
// not call this function itself.
void SetIncompletePictureHandler(TIncompletePictureHandler Handler) {
  const std::lock_guard<std::mutex> lock(IncompleteHandlerLock);
  IncompleteHandler() = std::move(Handler);
}

// ---------------------------------------------------------------------------------------------

TdtpBitmapAccess::TdtpBitmapAccess(TdtpResource &Resource) : FResource(Resource) {
  // The lock is taken before decoding and kept until the destructor, so the pointer in FBitmap
  // stays valid in between.
  FResource.Lock();
  try {
    FBitmap = FResource.DecodedBitmap();
  } catch (...) {
    // A constructor that throws never gets its destructor run, so the lock has to be released
    // here.
    FResource.Unlock();
    throw;
  }
}

TdtpBitmapAccess::~TdtpBitmapAccess() { FResource.Unlock(); }

// ---------------------------------------------------------------------------------------------

TdtpResource::TdtpResource() : FData(std::make_unique<TMapStream>()) { TdtpResourceThread::Instance().Add(this); }

// The resource thread forgets the resource here, while its members still exist; they are destroyed
// after this body.
TdtpResource::~TdtpResource() { TdtpResourceThread::Instance().Remove(this); }

void TdtpResource::Lock() {
  ++FAccessCount; // raised before waiting, so the trim skips a resource about to be used
  LockResources();
}

void TdtpResource::Unlock() {
  if (FAccessCount <= 0) {
    --FAccessCount;
    throw EResourceError(QStringLiteral("Access count mismatch"));
  }
  // The count falls only after the lock is released, the reverse of Lock, so it stays above zero
  // for the whole time the lock is held.
  UnlockResources();
  --FAccessCount;
}

// Without an owner there is no archive; ReadArchive then finds no data and WriteArchive leaves
// DataModified set.
TdtpArchive *TdtpResource::Archive() const { return Owner ? Owner->GetStorage() : nullptr; }

// The flags count as well as the contents: empty data with DataModified set is still state 1, so
// that going to state 0 passes through DropData and its flush, which deletes the emptied stream.
int TdtpResource::StateLocked() const {
  if (FBitmap || FPicture || BitmapModified) return 2;
  if (FData->size() > 0 || DataModified) return 1;
  return 0;
}

int TdtpResource::GetState() {
  TResourceGuard g(*this);
  return StateLocked();
}

// Brings the bytes up to date from the newest source: a changed bitmap is encoded, changed or
// already loaded bytes are left alone, and otherwise the storage is read. Embedded data has no
// case here because it arrives only with LoadFromXml.
void TdtpResource::LoadData() {
  if (BitmapModified) {
    EncodePending();
  } else if (!DataModified && !DataLoaded) {
    if (FStorage == skExternal) ReadExternal();
    else if (FStorage == skArchive) ReadArchive();
  }
}

void TdtpResource::EncodePending() {
  if (!BitmapModified) return;
  // The old bytes are void once the bitmap has changed; with no bitmap left the data stays empty,
  // which WriteArchive treats as a deletion.
  FData->Clear();
  if (FBitmap) {
    if (OnEncode) OnEncode(this, FBitmap);
    else EncodeBitmap();
  }
  DataModified = true;
  BitmapModified = false;
}

void TdtpResource::Decode() {
  // A modified bitmap is newer than the bytes, so decoding them would throw the change away.
  if (BitmapModified) return;
  FBitmap.reset();
  FPicture.reset();
  DropDerived();
  LoadData();
  if (FData->size() == 0) return;
  FData->seek(0);
  // The first match wins: OnDecodePicture, then OnDecode, then the virtual DecodeBitmap. A handler
  // that returns no picture leaves the resource in state 1, so the next request decodes again.
  if (OnDecodePicture) {
    FPicture = OnDecodePicture(this);
    TdtpResourceThread::Instance().Touch(this);
  } else if (OnDecode) {
    // Decode into a temporary so that a failure leaves the resource without a half picture.
    std::unique_ptr<TBitmap32> decoded;
    OnDecode(this, decoded);
    SetDecodedBitmap(std::move(decoded));
  } else {
    DecodeBitmap();
  }
  BitmapModified = false;
}

void TdtpResource::Flush() {
  TResourceGuard g(*this);
  EncodePending();
  // Under "None" and "Embedded" nothing is written below and DataModified stays set; embedded
  // bytes are written by SaveToXml instead.
  if (!DataModified) return;
  if (FStorage == skExternal) WriteExternal();
  else if (FStorage == skArchive) WriteArchive();
}

QByteArray TdtpResource::PictureData() {
  TResourceGuard g(*this);
  LoadData();
  return FData->ToByteArray();
}

void TdtpResource::RestorePictureData(const QByteArray &Bytes, const QString &FileName,
                                      const QString &RelativeFileName) {
  TResourceGuard g(*this);
  // Clear zeroes the size and resolution, so they are saved here and put back afterwards.
  const float width = BitmapWidth, height = BitmapHeight, dpi = BitmapDpi;
  Clear();
  Filename = FileName;
  RelativeFilename = RelativeFileName;
  BitmapWidth = width;
  BitmapHeight = height;
  BitmapDpi = dpi;
  FData->Assign(Bytes);
  // The bytes may be a changed picture that no file holds: they are kept until written.
  DataModified = true;
  // Clear also emptied ArchiveName, so WriteArchive asks the archive for a new stream name, using
  // the extension of the restored Filename.
  if (FData->size() > 0 && FStorage == skArchive) WriteArchive();
  FireLoaded();
  Changed();
}

void TdtpResource::ArchiveWriteDropped(const TdtpArchiveOwner *FromOwner) {
  TResourceGuard g(*this);
  // Empty data must not be marked: WriteArchive would take it for a deletion and remove the stream
  // that ArchiveName names.
  if (FromOwner == Owner && FStorage == skArchive && FData->size() > 0) DataModified = true;
}

void TdtpResource::DropBitmap() {
  // Pending changes are encoded before the bitmap is freed, because the bitmap is their only copy.
  EncodePending();
  FBitmap.reset();
  FPicture.reset();
  DropDerived();
}

void TdtpResource::DropData() {
  DropDerived();
  Flush();
  // Flush leaves the flag set when it could not write, for example without an archive or when
  // AllowOverwrite is off. The bytes are then the only copy and are kept.
  if (DataModified) return;
  FData->Clear();
  // Lets the next LoadData read the storage again.
  DataLoaded = false;
}

void TdtpResource::DropDerived() {
  FViewDecode.reset();
  FViewBitmap.reset();
  FShown.clear();
}

void TdtpResource::SetViewDecode(std::unique_ptr<TViewDecode> Decode) { FViewDecode = std::move(Decode); }

std::unique_ptr<TViewDecode> TdtpResource::TakeViewDecode() { return std::move(FViewDecode); }

const TBitmap32 *TdtpResource::ShownPicture(const TShownPictureKey &Key, const std::function<void(TBitmap32 &)> &Make) {
  TResourceGuard g(*this);
  TdtpResourceThread::Instance().Touch(this);
  // A hit does not move the entry forward, so the list stays in order of making and the oldest one
  // made is dropped first. Each bitmap is allocated separately, so a returned pointer survives the
  // shifting of the list until its own entry goes.
  for (const TShown &s : FShown)
    if (s.Key == Key) return s.Pixels.get();
  constexpr size_t Kept = 2;
  // With two held, the list shrinks to one before Make runs, so at most one old picture is in
  // memory beside the new one.
  if (FShown.size() >= Kept) FShown.resize(Kept - 1);
  auto shown = std::make_unique<TBitmap32>();
  Make(*shown);
  // An empty result is not kept, so the next request for this key calls Make again.
  if (shown->Empty()) return nullptr;
  FShown.insert(FShown.begin(), TShown{Key, std::move(shown)});
  return FShown.front().Pixels.get();
}

int64_t TdtpResource::ShownPictureBytes() const {
  int64_t bytes = 0;
  // Four bytes per pixel. The cast comes first so that the product is 64-bit: 40000 by 40000
  // pixels give 6,400,000,000 bytes, more than 32 bits hold.
  for (const TShown &s : FShown) bytes += int64_t(s.Pixels->Width()) * s.Pixels->Height() * 4;
  return bytes;
}

void TdtpResource::Changed() {
  {
    // The picture may have changed in place.
    TResourceGuard g(*this);
    FShown.clear();
  }
  // The guard above has ended, but callers such as LoadFromFile hold their own, so the handler may
  // still run under the resource lock.
  if (OnBitmapChanged) OnBitmapChanged(this);
  Flush();
}

void TdtpResource::SilenceDecodeWarning() {
  TResourceGuard g(*this);
  FTellDecodeWarning = false;
}

void TdtpResource::DecodeEnded(const QString &Warning) {
  if (!FTellDecodeWarning) return;
  // Lowered before the warning is looked at, so a decode without a warning also uses up the one
  // chance to tell.
  FTellDecodeWarning = false;
  if (Warning.isEmpty()) return;
  // Called under the lock, so that a handler being removed is not running any more.
  const std::lock_guard<std::mutex> lock(IncompleteHandlerLock);
  if (const TIncompletePictureHandler &handler = IncompleteHandler()) handler(Filename, Warning);
}

void TdtpResource::FireLoaded() {
  if (OnLoaded) OnLoaded(this);
}

// Tries the name as stored, then the relative name under the program folder, then the old
// installation folders, and returns the first file that exists. Filename itself is not changed, so
// a later write still goes to the stored name.
QString TdtpResource::FindSourceFile() const {
  auto exists = [](const QString &f) { return !f.isEmpty() && QFileInfo(f).isFile(); };
  if (exists(Filename)) return Filename;
  const QString program = ProgramFolder();
  // Names from project files compare without regard to case, as on the system they came from.
  if (!RelativeFilename.isEmpty()) {
    const QString found = FindFileIgnoringCase(program, RelativeFilename);
    if (!found.isEmpty()) return found;
  }
  // Projects made with the old installation name pictures under its program folder.
  for (const char *old : {"C:\\Program Files\\Denvarik\\Quillaby\\", "C:\\Program Files (x86)\\Denvarik\\Quillaby\\"}) {
    const QString prefix = QString::fromLatin1(old);
    if (!Filename.startsWith(prefix, Qt::CaseInsensitive)) continue;
    // Only the part after the old prefix is looked up: a stored name of prefix plus
    // "Pictures\a.png" is searched as "Pictures\a.png" in the program folder.
    const QString found = FindFileIgnoringCase(program, Filename.mid(prefix.size()));
    if (!found.isEmpty()) return found;
  }
  return QString();
}

void TdtpResource::ReadExternal() {
  FData->Clear();
  DataModified = false;
  // DataLoaded stays false when no file is found, so a later LoadData looks again and picks up a
  // file that has appeared since.
  if (FindSourceFile().isEmpty()) return;
  LoadFileToStream();
  DataLoaded = true;
  switch (FStorage) {
  case skNone:
  // These kinds do not read the file again, so the bytes are marked as not yet stored.
  case skEmbedded: DataModified = true; break;
  case skArchive:
    // The file's path becomes the stream name, so WriteArchive does not ask for a unique one.
    ArchiveName = Filename;
    DataModified = true;
    break;
  case skExternal: break;
  }
}

void TdtpResource::ReadArchive() {
  FData->Clear();
  DataModified = false;
  TdtpArchive *archive = Archive();
  if (!ArchiveName.isEmpty() && archive) {
    try {
      FData->Assign(archive->ReadStream(ArchiveName));
    } catch (...) {
      // A stream that cannot be read counts as no data, and the exception goes no further.
      FData->Clear();
    }
  }
  // Without a name ArchiveExists returns false, so IsMissing reports the picture. DataLoaded is
  // set even so, and LoadData does not try the archive again.
  if (FData->size() == 0) ArchiveName.clear();
  DataLoaded = true;
}

void TdtpResource::ReadEmbedded(TXmlNode &Node) {
  FData->Clear();
  DataModified = false;
  TXmlNode *data = Node.NodeByName(u"Data");
  if (!data) return;
  const int32_t size = data->ReadInteger(u"Size", 0);
  if (size == 0) return;
  const QString filter = data->ReadString(u"Filter");
  const bool binHex = filter == QLatin1String("BinHex");
  // An empty filter is read as Base64. An unknown one raises, unlike a damaged buffer, which just
  // leaves the data empty.
  if (!binHex && filter != QLatin1String("Base64") && !filter.isEmpty())
    throw EResourceError(QStringLiteral("Unsupported binary encoding"));
  TXmlNode *buffer = data->NodeByName(u"Buffer");
  if (!buffer) return;
  // The text decides how many bytes there are; a "Size" that disagrees marks a damaged
  // element, which is read as no data at all.
  QByteArray bytes;
  try {
    bytes = buffer->BinaryString(binHex ? xbeBinHex : xbeBase64);
  } catch (const Exception &) {
    return;
  }
  // For example, a "Size" of 10 with text that decodes to 9 bytes gives no data.
  if (bytes.size() != size) return;
  FData->Assign(std::move(bytes));
}

void TdtpResource::WriteArchive() {
  if (!DataModified) return;
  TdtpArchive *archive = Archive();
  // Returning with DataModified still set keeps the bytes in memory until there is an archive to
  // take them.
  if (!archive) return;
  if (FData->size() > 0) {
    if (ArchiveName.isEmpty()) ArchiveName = archive->GetUniqueStreamName(GetExtension());
    archive->WriteStream(ArchiveName, FData->ToByteArray());
  } else if (!ArchiveName.isEmpty()) {
    archive->DeleteStream(ArchiveName);
    ArchiveName.clear();
  }
  DataModified = false;
}

void TdtpResource::WriteExternal() {
  if (!DataModified) return;
  // A Filename starting with a dot is a bare extension, as SetExtension leaves it for data that
  // came from a stream, and names no file to write.
  if (Filename.isEmpty() || Filename.startsWith(QLatin1Char('.'))) return;
  const QFileInfo info(Filename);
  // Only a file that already exists is replaced, and only when AllowOverwrite is set; otherwise
  // DataModified stays set and DropData keeps the bytes.
  if (!info.exists() || !AllowOverwrite) return;
  if (FData->size() > 0) {
    // Written beside the old file and renamed over it, so a failed write loses nothing.
    QSaveFile file(Filename);
    if (!file.open(QIODevice::WriteOnly) || file.write(FData->ToByteArray()) != FData->size() || !CommitSaveFile(file))
      throw EResourceError(QStringLiteral("Cannot write file: %1").arg(Filename));
  }
  DataModified = false;
}

void TdtpResource::WriteEmbedded(TXmlNode &Node) {
  DataModified = false;
  // No "Data" element is written for empty data, and ReadEmbedded reads its absence as no data.
  if (FData->size() == 0) return;
  TXmlNode *data = Node.NodeNew(QStringLiteral("Data"));
  data->WriteInteger(QStringLiteral("Size"), int32_t(FData->size()));
  data->WriteString(QStringLiteral("Filter"), QStringLiteral("Base64"));
  data->NodeNew(QStringLiteral("Buffer"))->SetBinaryString(FData->ToByteArray(), xbeBase64);
}

// Moves the resource one level at a time and re-reads the state between steps, since a step may
// fall short: DropData can keep unsaved bytes, and LoadData can find nothing to decode. The state
// reached may therefore differ from Target.
void TdtpResource::SetState(int Target) {
  TResourceGuard g(*this);
  const int state = StateLocked();
  if (state == Target) return;
  switch (Target) {
  case 0:
    if (state == 2) DropBitmap();
    if (StateLocked() == 1) DropData();
    break;
  case 1:
    if (state == 0) LoadData();
    else if (state == 2) DropBitmap();
    break;
  case 2:
    if (state == 0) LoadData();
    if (StateLocked() == 1) Decode();
    break;
  default: break;
  }
}

// Empties the picture but keeps the storage kind, the owner and the handlers. The flags and names
// are reset before Changed, so its flush finds nothing to write and the old archive stream is not
// touched.
void TdtpResource::Clear() {
  TResourceGuard g(*this);
  FData->Clear();
  ArchiveName.clear();
  Filename.clear();
  RelativeFilename.clear();
  BitmapWidth = BitmapHeight = BitmapDpi = 0;
  BitmapModified = DataModified = DataLoaded = false;
  FTellDecodeWarning = false;
  DropDerived();
  if (FBitmap || FPicture) {
    FBitmap.reset();
    FPicture.reset();
    Changed();
  }
}

void TdtpResource::ReadFile(const QString &FileName, float Width, float Height, float StoredDpi) {
  Clear();
  Filename = QFileInfo(FileName).absoluteFilePath();
  // Kept beside the absolute path so that FindSourceFile can still find the picture after the
  // program folder has moved.
  RelativeFilename = QDir(ProgramFolder()).relativeFilePath(Filename);
  BitmapWidth = Width;
  BitmapHeight = Height;
  BitmapDpi = StoredDpi;
  ReadExternal();
  // External data is the file itself: nothing to write back, so the trim may drop it.
  if (FData->size() > 0 && FStorage != skExternal) {
    DataModified = true;
    if (FStorage == skArchive) WriteArchive();
  }
}

void TdtpResource::LoadFromFile(const QString &FileName, float Width, float Height, float Dpi) {
  TResourceGuard g(*this);
  // The two special values are mapped only here. LoadFromTrial passes on the trial's BitmapDpi,
  // which is already in stored form.
  ReadFile(FileName, Width, Height, Dpi == 90321.0f ? 150.0f : Dpi == 600.0f ? 0.0f : Dpi);
  FTellDecodeWarning = FData->size() > 0;
  FireLoaded();
  Changed();
}

void TdtpResource::LoadFromTrial(TdtpResource &Trial) {
  TResourceGuard g(*this);
  TResourceGuard t(Trial);
  ReadFile(Trial.Filename, Trial.BitmapWidth, Trial.BitmapHeight, Trial.BitmapDpi);
  TakeDecodedPicture(Trial);
  // A picture decoded only in part was told by the trial's decode.
  FTellDecodeWarning = FData->size() > 0 && Trial.FTellDecodeWarning;
  FireLoaded();
  Changed();
}

// Moves the bitmap instead of decoding twice. The cheap conditions are tested first; the bytes are
// loaded and compared only when the class, handlers, size, resolution and extension all agree.
bool TdtpResource::TakeDecodedPicture(TdtpResource &From) {
  TResourceGuard g(*this);
  TResourceGuard f(From);
  if (!From.FBitmap || From.BitmapModified || FBitmap || FPicture || BitmapModified || ClassName() != From.ClassName() ||
      !DecodesAsFileIs() || !From.DecodesAsFileIs() || BitmapWidth != From.BitmapWidth ||
      BitmapHeight != From.BitmapHeight || BitmapDpi != From.BitmapDpi || GetExtension() != From.GetExtension())
    return false;
  try {
    LoadData();
  } catch (const Exception &) {
    return false;
  }
  if (FData->size() == 0 || FData->ToByteArray() != From.FData->ToByteArray()) return false;
  // From keeps its bytes and falls back to state 1, which is why it can decode again.
  SetDecodedBitmap(std::move(From.FBitmap));
  From.DropDerived();
  return true;
}

bool TdtpResource::DecodesAsFileIs() const { return !OnDecode && !OnDecodePicture; }

void TdtpResource::LoadFromStream(QIODevice *Stream, const QString &Extension, qint64 Count) {
  TResourceGuard g(*this);
  Clear();
  // Clear emptied Filename, so it now holds just the extension, such as ".png", and GetExtension
  // still works for data without a file.
  SetExtension(Extension);
  if (!Stream) return;
  QByteArray bytes;
  if (Count == 0) {
    // The whole stream is read from its start, whatever its position; a given Count reads on from
    // where the stream stands.
    Stream->seek(0);
    bytes = Stream->readAll();
  } else {
    bytes = Stream->read(Count);
  }
  FData->Assign(std::move(bytes));
  DataModified = true;
  if (FData->size() > 0 && FStorage == skArchive) WriteArchive();
  FireLoaded();
  Changed();
}

void TdtpResource::SetStorage(TdtpStorageKind Kind) {
  TResourceGuard g(*this);
  if (Kind == FStorage) return;
  // The bytes must be read while FStorage still names the old place; after the switch LoadData
  // would look in the new one.
  LoadData();
  FStorage = Kind;
  DataModified = true;
  // A Filename of up to four characters, such as the bare extension ".png", is not used;
  // WriteArchive then asks for a unique name.
  if (ArchiveName.isEmpty() && Filename.size() > 4) ArchiveName = Filename;
  Flush();
}

void TdtpResource::SetExtension(const QString &Extension) {
  if (Filename.isEmpty()) {
    Filename = Extension;
    return;
  }
  // A dot counts only after the last slash: "a.b/pic" has its dot at 1 and its slash at 3, so
  // ".png" is appended, while "a.b/pic.bmp" becomes "a.b/pic.png".
  const qsizetype slash = std::max(Filename.lastIndexOf(QLatin1Char('/')), Filename.lastIndexOf(QLatin1Char('\\')));
  const qsizetype dot = Filename.lastIndexOf(QLatin1Char('.'));
  Filename = (dot > slash ? Filename.left(dot) : Filename) + Extension;
}

QString TdtpResource::GetExtension() const {
  const qsizetype slash = std::max(Filename.lastIndexOf(QLatin1Char('/')), Filename.lastIndexOf(QLatin1Char('\\')));
  const qsizetype dot = Filename.lastIndexOf(QLatin1Char('.'));
  // With neither dot nor slash both positions are -1, the comparison fails and the result is
  // empty.
  return dot > slash ? Filename.mid(dot).toLower() : QString();
}

void TdtpResource::SetDecodedBitmap(std::unique_ptr<TBitmap32> Bitmap) {
  FBitmap = std::move(Bitmap);
  DropDerived();
  TdtpResourceThread::Instance().Touch(this);
}

void TdtpResource::SetViewBitmap(std::unique_ptr<TBitmap32> Bitmap, float Dpi) {
  FViewBitmap = std::move(Bitmap);
  FViewDpi = FViewBitmap ? Dpi : 0;
  TdtpResourceThread::Instance().Touch(this);
}

TBitmap32 *TdtpResource::DecodedBitmap() {
  TResourceGuard g(*this);
  TdtpResourceThread::Instance().Touch(this);
  SetState(2);
  // Also nullptr when OnDecodePicture made the decoded form; DecodedPicture returns that one.
  return FBitmap.get();
}

TResourcePicture *TdtpResource::DecodedPicture() {
  TResourceGuard g(*this);
  TdtpResourceThread::Instance().Touch(this);
  SetState(2);
  return FPicture.get();
}

bool TdtpResource::ArchiveExists() {
  TdtpArchive *archive = Archive();
  return !ArchiveName.isEmpty() && archive && archive->StreamExists(ArchiveName);
}

bool TdtpResource::IsMissing() {
  TResourceGuard g(*this);
  if (StateLocked() >= 1) return false;
  switch (FStorage) {
  case skExternal: return FindSourceFile().isEmpty();
  case skArchive: return !ArchiveExists();
  // Other kinds have no place to read from again, so nothing in memory means the picture is gone.
  default: return true;
  }
}

// The decoded form is counted as being as large as the encoded data, so 1000 bytes of data give a
// MemorySize of 2000 once decoded.
int64_t TdtpResource::DecodedSize() { return FBitmap || FPicture ? FData->size() : 0; }

int64_t TdtpResource::MemorySize() {
  TResourceGuard g(*this);
  return FData->size() + DecodedSize();
}

void TdtpResource::ListArchiveNames(QStringList &Names) {
  if (FStorage == skArchive && !ArchiveName.isEmpty()) Names.append(ArchiveName);
}

void TdtpResource::Release() {
  TResourceGuard g(*this);
  if (FAccessCount > 1) return; // in use elsewhere (our own guard counts once)
  DropDerived();
  // These kinds can read their bytes back later, so the bytes may go too. For the others the bytes
  // are the only copy, so at most the decoded form is dropped, and not even that when the owner's
  // PerformanceOption is on.
  if (FStorage == skExternal || FStorage == skArchive) {
    SetState(0);
  } else if (!(Owner && Owner->PerformanceOption())) {
    SetState(1);
  }
}

// The base class has no format of its own: a subclass overrides this and DecodeBitmap, or OnEncode
// and OnDecode are assigned.
void TdtpResource::EncodeBitmap() { throw EResourceError(QStringLiteral("No method for object storing defined")); }

void TdtpResource::DecodeBitmap() { throw EResourceError(QStringLiteral("No method for object loading defined")); }

void TdtpResource::LoadFileToStream() {
  const QString source = FindSourceFile();
  // ReadExternal has already looked for the file, but it can vanish in between, and other callers
  // may not have checked.
  if (source.isEmpty()) throw EFileNoExists(QStringLiteral("File does not exist: %1").arg(Filename));
  QFile file(source);
  if (!file.open(QIODevice::ReadOnly)) throw EFileNoExists(QStringLiteral("File does not exist: %1").arg(Filename));
  FData->Clear();
  char buffer[65536];
  for (;;) {
    const qint64 n = file.read(buffer, sizeof buffer);
    if (n <= 0) break;
    FData->write(buffer, n);
  }
  FData->seek(0);
}

void TdtpResource::SaveToXml(TXmlNode &Node) {
  TResourceGuard g(*this);
  Node.WriteString(QStringLiteral("ClassName"), ClassName());
  // The encoding comes first, so that the bytes written below include a changed bitmap.
  EncodePending();
  switch (FStorage) {
  case skExternal: WriteExternal(); break;
  case skArchive: WriteArchive(); break;
  case skEmbedded: WriteEmbedded(Node); break;
  case skNone: break;
  }
  // Written after the storage step, because WriteArchive may have just chosen a stream name or
  // cleared it.
  Node.WriteString(QStringLiteral("ArchiveName"), ArchiveName);
  Node.WriteString(QStringLiteral("Filename"), Filename);
  Node.WriteString(QStringLiteral("Storage"), StorageKindName(FStorage));
  Node.WriteString(QStringLiteral("RelativeFilename"), RelativeFilename);
  Node.WriteFloat(QStringLiteral("BitmapWidth"), BitmapWidth);
  Node.WriteFloat(QStringLiteral("BitmapHeight"), BitmapHeight);
  Node.WriteFloat(QStringLiteral("BitmapDpi"), BitmapDpi);
}

void TdtpResource::LoadFromXml(TXmlNode *Node) {
  if (!Node) return;
  TResourceGuard g(*this);
  Clear();
  ArchiveName = Node->ReadString(u"ArchiveName");
  Filename = Node->ReadString(u"Filename");
  const QString storage = Node->ReadString(u"Storage");
  RelativeFilename = Node->ReadString(u"RelativeFilename");
  BitmapWidth = float(Node->ReadFloat(u"BitmapWidth", 0));
  BitmapHeight = float(Node->ReadFloat(u"BitmapHeight", 0));
  BitmapDpi = float(Node->ReadFloat(u"BitmapDpi", 0));
  // A stored resolution of 600 is read as 300; 0, full resolution, stays 0.
  if (BitmapDpi >= 300) BitmapDpi = 300;
  // A missing or unknown storage name matches nothing and leaves the current kind in place.
  for (TdtpStorageKind k : {skNone, skExternal, skArchive, skEmbedded})
    if (storage == StorageKindName(k)) FStorage = k;
  switch (FStorage) {
  case skExternal: ReadExternal(); break;
  case skArchive: ReadArchive(); break;
  case skEmbedded: ReadEmbedded(*Node); break;
  case skNone: break;
  }
}

void TdtpResource::Assign(const TdtpResource &Source) {
  auto &source = const_cast<TdtpResource &>(Source); // saving encodes pending changes of the source
  if (&source == this) return;
  TResourceGuard g(*this);
  std::unique_ptr<TNativeXml> xml = CreateXmlDocument(QStringLiteral("Resource"));
  // Saving also writes the source's pending data to its own storage, so its stream is up to date
  // before LoadFromXml reads it.
  source.SaveToXml(*xml->Root());
  LoadFromXml(xml->Root());
  // Two resources must not share a stream, or deleting or rewriting one's picture would change the
  // other's.
  ArchiveName.clear();
  if (FStorage == skExternal || FStorage == skArchive) {
    if (Owner != source.Owner) {
      TResourceGuard s(source);
      // LoadFromXml looked the stream up in this owner's archive, not the source's, so the bytes
      // the source holds replace whatever was read.
      FData->Assign(source.FData->ToByteArray());
      DataModified = true;
    } else if (FStorage == skArchive && FData->size() > 0) {
      // The copy no longer names the source's stream: it gets a stream of its own on the
      // next flush instead of losing its data.
      DataModified = true;
    }
  }
}

// ---------------------------------------------------------------------------------------------

namespace {
std::vector<TResourceClassHolder> &ResourceClasses() {
  static std::vector<TResourceClassHolder> classes;
  return classes;
}
} // namespace

// The first registration of a name stays; a later one under the same name is ignored.
void RegisterResourceClass(const QString &ClassName, std::function<std::unique_ptr<TdtpResource>()> Create) {
  for (const auto &h : ResourceClasses())
    if (h.ClassName == ClassName) return;
  ResourceClasses().push_back(TResourceClassHolder{ClassName, std::move(Create)});
}

std::unique_ptr<TdtpResource> CreateResourceByClassName(const QString &ClassName) {
  for (const auto &h : ResourceClasses())
    if (h.ClassName == ClassName) return h.Create();
  return nullptr;
}

void ClearResourceClasses() { ResourceClasses().clear(); }
