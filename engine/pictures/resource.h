#pragma once
// Picture data shared by shapes and effects. A resource keeps the encoded bytes of a file
// (its data) and, on demand, a decoded form; where the bytes live between sessions is its
// storage kind: nowhere ("None"), an external file ("External"), a stream of the document's
// archive ("Archive") or the shape's XML ("Embedded"). Data is read and decoded lazily and a
// changed bitmap is re-encoded before anything is written. Every operation runs under the
// one resource lock (engine/resourcethread.h), after raising the access count, so the trim
// skips a resource in use.

#include "engine/storage/mapstream.h"
#include "platform/core/exception.h"
#include "platform/gfx/bitmap32.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TXmlNode;
class TViewDecode;
class TdtpArchive;
class TdtpArchiveOwner;

ORV_DECLARE_EXCEPTION(EResourceError, Exception);

enum TdtpStorageKind : uint8_t { skNone = 0, skExternal = 1, skArchive = 2, skEmbedded = 3 };

// "None", "External", "Archive", "Embedded".
QString StorageKindName(TdtpStorageKind Kind);

// The program's one listener for pictures brought in incomplete: told, by the first decode
// after TdtpResource::LoadFromFile, of the file name and the reader's warning when the picture
// decoded only in part. Called on the thread that decodes, with the resource lock held; an
// empty handler tells nobody. Thread-safe: setting a handler waits for a running call.
using TIncompletePictureHandler = std::function<void(const QString &FileName, const QString &Warning)>;
void SetIncompletePictureHandler(TIncompletePictureHandler Handler);

class TdtpResource;

// A decoded form that is no bitmap (a vector picture). The resource owns it as it owns a decoded
// bitmap: it counts as decoded (state 2), and dropping the decoded form frees it.
class TResourcePicture {
public:
  virtual ~TResourcePicture() = default;
};

// The decoded bitmap of a resource with the resource lock held for the accessor's lifetime,
// so the resource thread cannot free it while it is used. Bitmap() is nullptr when the
// resource has no picture.
class TdtpBitmapAccess {
public:
  explicit TdtpBitmapAccess(TdtpResource &Resource);
  ~TdtpBitmapAccess();
  TdtpBitmapAccess(const TdtpBitmapAccess &) = delete;
  TdtpBitmapAccess &operator=(const TdtpBitmapAccess &) = delete;
  TBitmap32 *Bitmap() const { return FBitmap; }
  TBitmap32 *operator->() const { return FBitmap; }
  explicit operator bool() const { return FBitmap != nullptr; }

private:
  TdtpResource &FResource;
  TBitmap32 *FBitmap;
};

// What a shown picture was made for: the region of the decoded picture (Source), the size it is
// stretched to (Dest, at 0, 0), the region of that drawn (Drawn) and the resampler.
struct TShownPictureKey {
  TRect Source, Dest, Drawn;
  int Resampler = 0;
  friend bool operator==(const TShownPictureKey &, const TShownPictureKey &) = default;
};

class TdtpResource {
public:
  TdtpResource();
  virtual ~TdtpResource();
  TdtpResource(const TdtpResource &) = delete;
  TdtpResource &operator=(const TdtpResource &) = delete;

  virtual QString ClassName() const { return QStringLiteral("TdtpResource"); }
  // Virtual constructor: a new, empty resource of the same class.
  virtual std::unique_ptr<TdtpResource> NewInstance() const { return std::make_unique<TdtpResource>(); }

  // Access count + 1, then the resource lock. Unlock without a matching Lock raises
  // "Access count mismatch" (the count drops below 0; no lock is released).
  void Lock();
  void Unlock();
  int AccessCount() const { return FAccessCount; }

  virtual void Clear();
  // Reads the file as External data; with Storage "Archive" the data goes to the archive.
  // Dpi 90321 is stored as 150 and 600 as 0 (full resolution). The first decode after it
  // tells the incomplete-picture handler of a picture decoded only in part.
  void LoadFromFile(const QString &FileName, float Width, float Height, float Dpi);
  // LoadFromFile of the file Trial loaded, at Trial's size and resolution, taking the picture
  // Trial decoded (TryPicture) instead of decoding the file again where this resource decodes
  // it the same way. A picture decoded only in part was told by Trial's decode.
  void LoadFromTrial(TdtpResource &Trial);
  // Takes the picture From decoded, unchanged, as this resource's decode, when this one has none
  // and both hold the same data and decode it the same way at the same size and resolution
  // (a copy of From); From decodes again when asked. Whether it took it.
  bool TakeDecodedPicture(TdtpResource &From);
  // The next decode tells the incomplete-picture handler nothing (a trial load that keeps
  // nothing, where the picture is brought in by another load).
  void SilenceDecodeWarning();
  // Count bytes from the stream's position, or the whole stream when Count is 0.
  void LoadFromStream(QIODevice *Stream, const QString &Extension, qint64 Count);
  void SetStorage(TdtpStorageKind Kind);
  TdtpStorageKind Storage() const { return FStorage; }
  void SetExtension(const QString &Extension);
  // Lower-case extension of Filename with its dot.
  QString GetExtension() const;

  // Touches the resource, decodes when needed and returns the decoded bitmap (nullptr when
  // the data is empty). The pointer is valid while the caller holds the resource lock; use
  // TdtpBitmapAccess outside it.
  TBitmap32 *DecodedBitmap();
  // 2 decoded (or decoded form modified), 1 data present, 0 nothing in memory.
  int GetState();
  void SetState(int Target);
  // Like DecodedBitmap, for the picture made by OnDecodePicture (nullptr when there is none).
  // Valid while the caller holds the resource lock.
  TResourcePicture *DecodedPicture();
  bool IsMissing();
  // A picture made from the decoded one for showing it one way (a crop at the size shown), so
  // that showing it again is a copy: the one held for Key, else a new one that Make fills in
  // (from an empty bitmap). The last two are kept (the screen's and a print's), until the
  // picture changes or its memory is given up, as the view bitmap. Valid while the caller
  // holds the resource lock.
  const TBitmap32 *ShownPicture(const TShownPictureKey &Key, const std::function<void(TBitmap32 &)> &Make);
  bool ArchiveExists();
  int64_t MemorySize();
  virtual int64_t DecodedSize();
  virtual void ListArchiveNames(QStringList &Names);
  // Called by the trim: gives memory back unless the resource is in use.
  virtual void Release();
  virtual void LoadFromXml(TXmlNode *Node);
  virtual void SaveToXml(TXmlNode &Node);
  // Copies another resource through its XML; data of external and archived resources of
  // other owners is copied too.
  virtual void Assign(const TdtpResource &Source);

  // Writes pending changes to the storage (encodes a modified bitmap first).
  void Flush();
  // The encoded picture: the data read from the storage, or the changed bitmap encoded.
  // Raises what reading the storage raises.
  QByteArray PictureData();
  // Puts back data that PictureData gave, under the file names it had; the decode size and
  // resolution stay. Fires the load notification.
  void RestorePictureData(const QByteArray &Bytes, const QString &FileName, const QString &RelativeFileName);
  // An archive write of Owner's that was dropped (a failed save into the file itself): a
  // resource of that owner stored there whose bytes are held is written again by the next
  // save.
  void ArchiveWriteDropped(const TdtpArchiveOwner *FromOwner);

  bool AllowOverwrite = false;
  QString ArchiveName;
  QString Filename;
  QString RelativeFilename;
  float BitmapWidth = 0;
  float BitmapHeight = 0;
  float BitmapDpi = 0;
  bool BitmapModified = false;
  bool DataModified = false;
  bool DataLoaded = false;
  // The document the resource belongs to; not owned.
  TdtpArchiveOwner *Owner = nullptr;

  std::function<void(TdtpResource *, std::unique_ptr<TBitmap32> &)> OnDecode, OnEncode;
  // Decodes the data (positioned at 0) into a picture that is no bitmap; nullptr when it holds
  // none. While assigned it takes the place of OnDecode and DecodeBitmap.
  std::function<std::unique_ptr<TResourcePicture>(TdtpResource *)> OnDecodePicture;
  std::function<void(TdtpResource *)> OnLoaded, OnBitmapChanged;

  TMapStream &Data() { return *FData; }
  const TMapStream &Data() const { return *FData; }
  bool HasDecodedBitmap() const { return FBitmap != nullptr; }
  bool HasDecodedPicture() const { return FPicture != nullptr; }

protected:
  virtual void EncodeBitmap();
  virtual void DecodeBitmap();
  virtual void LoadFileToStream();
  // Whether a decode gives the picture of the data as it is, as a trial's does: no handler of
  // its own decodes it.
  virtual bool DecodesAsFileIs() const;
  // Installs a new decoded bitmap (nullptr frees it) and touches the resource; the view
  // bitmap is dropped.
  void SetDecodedBitmap(std::unique_ptr<TBitmap32> Bitmap);
  TBitmap32 *Bitmap() const { return FBitmap.get(); }
  // A smaller decode of the data for showing on the screen, made at ViewDpi dots per inch;
  // kept beside the data (the resource stays in state 1) until the data, the decoded bitmap
  // or the memory is given up. Only subclasses make one.
  void SetViewBitmap(std::unique_ptr<TBitmap32> Bitmap, float Dpi);
  TBitmap32 *ViewBitmapHeld() const { return FViewBitmap.get(); }
  // A view bitmap being decoded on a thread of its own (see TViewDecode), dropped with the view
  // bitmap (given up and waited for). TakeViewDecode hands it over.
  void SetViewDecode(std::unique_ptr<TViewDecode> Decode);
  const TViewDecode *ViewDecodePending() const { return FViewDecode.get(); }
  std::unique_ptr<TViewDecode> TakeViewDecode();
  // Bytes of the shown pictures held.
  int64_t ShownPictureBytes() const;
  float ViewDpi() const { return FViewDpi; }
  // The file to read for Filename: itself, the program folder plus RelativeFilename, or the
  // old installation folders rewritten to the program folder; empty when none exists.
  QString FindSourceFile() const;
  TdtpArchive *Archive() const;

  void LoadData();
  void EncodePending();
  void Decode();
  void DropBitmap();
  void DropData();
  // Drops the view bitmap, its decode under way and the shown picture (all made from the data or
  // the decode).
  void DropDerived();
  // A decode of the data ended with the reader's warning (empty for a whole picture or a
  // failed decode): the first one after LoadFromFile tells the incomplete-picture handler.
  void DecodeEnded(const QString &Warning);
  void Changed();
  void FireLoaded();
  void ReadExternal();
  // Clears the resource and reads the file as External data for that size and stored resolution.
  void ReadFile(const QString &FileName, float Width, float Height, float StoredDpi);
  void ReadArchive();
  void ReadEmbedded(TXmlNode &Node);
  void WriteArchive();
  void WriteExternal();
  void WriteEmbedded(TXmlNode &Node);
  int StateLocked() const;

private:
  // Read by the resource thread's trim while the GUI thread raises it before taking the lock.
  std::atomic<int> FAccessCount{0};
  std::unique_ptr<TMapStream> FData;
  TdtpStorageKind FStorage = skEmbedded;
  std::unique_ptr<TBitmap32> FBitmap;
  std::unique_ptr<TResourcePicture> FPicture;
  std::unique_ptr<TBitmap32> FViewBitmap;
  float FViewDpi = 0;
  std::unique_ptr<TViewDecode> FViewDecode;
  // A file was brought in whose first decode is still to come.
  bool FTellDecodeWarning = false;
  struct TShown {
    TShownPictureKey Key;
    std::unique_ptr<TBitmap32> Pixels;
  };
  std::vector<TShown> FShown; // the last made first
};

// Scoped Lock/Unlock of one resource.
class TResourceGuard {
public:
  explicit TResourceGuard(TdtpResource &R) : FR(R) { FR.Lock(); }
  ~TResourceGuard() { FR.Unlock(); }
  TResourceGuard(const TResourceGuard &) = delete;
  TResourceGuard &operator=(const TResourceGuard &) = delete;

private:
  TdtpResource &FR;
};

// The registry of resource classes, filled at start-up.
struct TResourceClassHolder {
  QString ClassName;
  std::function<std::unique_ptr<TdtpResource>()> Create;
};
void RegisterResourceClass(const QString &ClassName, std::function<std::unique_ptr<TdtpResource>()> Create);
// nullptr for an unknown class name.
std::unique_ptr<TdtpResource> CreateResourceByClassName(const QString &ClassName);
void ClearResourceClasses();
