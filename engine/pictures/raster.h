#pragma once
// Raster formats: the base class of every picture format of the engine and the registry
// that maps file extensions to format classes. Formats are registered by explicit calls at
// start-up (RegisterRasterFormats in engine/rasterformats.h), in a fixed order.

#include "platform/core/exception.h"

#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;
class TBitmap32;
class TdtpRaster;

#include "engine/storage/rastererror.h"

// Flag bits of a registration.
constexpr uint16_t rfLoadsFromStream = 0x0001;  // TdtpRaster::LoadFromStream works
constexpr uint16_t rfSaves = 0x0004;            // SaveToStream and SaveToFile work
constexpr uint16_t rfOfferedForSaving = 0x0008; // listed by GetRasterFilter, chosen by extension when saving

// What the registry knows of a raster class: its name, how to create an instance and its
// class-level content test. Obtain one with RasterClassOf<T>().
struct TRasterClass {
  QString ClassName;
  std::unique_ptr<TdtpRaster> (*Create)();
  // True when the stream, at its current position, holds this format; the position is
  // restored. Called with nullptr to ask whether the class accepts any content.
  bool (*CanRead)(QIODevice *Stream);
};

// The class descriptor of T, which provides `static QString ClassName()` and
// `static bool CanRead(QIODevice *)` and is default-constructible.
template <class T> const TRasterClass *RasterClassOf() {
  static const TRasterClass Class{T::ClassName(), []() -> std::unique_ptr<TdtpRaster> { return std::make_unique<T>(); },
                                  &T::CanRead};
  return &Class;
}

// One registration.
struct TRasterClassHolder {
  const TRasterClass *RasterClass = nullptr;
  QString Description;
  QString ClassName;
  // Lower-cased extensions, each with its dot and a terminating ";", as in ".hck;".
  QString Extensions;
  uint16_t Flags = 0;
};

class TdtpRaster {
public:
  TdtpRaster() = default;
  virtual ~TdtpRaster() = default;
  TdtpRaster(const TdtpRaster &) = delete;
  TdtpRaster &operator=(const TdtpRaster &) = delete;

  static QString ClassName() { return QStringLiteral("TdtpRaster"); }
  // The base accepts everything.
  static bool CanRead(QIODevice *Stream);

  // Loads page Page of a file. The base opens the file and calls LoadFromStream when the
  // format loads from streams, and raises "Method not implemented" otherwise.
  virtual void LoadFromFile(const QString &FileName, TBitmap32 *Bitmap, int Page, QSize MaxSize);
  // Loads from the stream's current position. MaxSize of 0 x 0 means no limit; WidthMm,
  // HeightMm and Dpi give the physical size the caller wants (0 = not given).
  // The base raises "Loading from stream is not implemented".
  virtual void LoadFromStream(QIODevice *Stream, TBitmap32 *Bitmap, QSize MaxSize, int Page, float WidthMm,
                              float HeightMm, float Dpi);
  // Writes at the stream's position. The base raises "Method not implemented".
  virtual void SaveToStream(QIODevice *Stream, TBitmap32 *Bitmap);
  // Writes the file (through a temporary file renamed over it on success, so a failed
  // save keeps the old file) and records the byte count. Raises "Method not implemented"
  // for a format without rfSaves.
  virtual void SaveToFile(const QString &FileName, TBitmap32 *Bitmap);

  uint16_t Flags() const { return FFlags; }
  void SetFlags(uint16_t Flags) { FFlags = Flags; }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  int32_t PageCount() const { return FPageCount; }
  int32_t ByteCount() const { return FByteCount; }
  // A load for showing may keep a picture the format decoded reduced but somewhat larger
  // than asked, instead of resampling it to the exact size (formats that reduce honour it).
  bool KeepReducedSize() const { return FKeepReducedSize; }
  void SetKeepReducedSize(bool Value) { FKeepReducedSize = Value; }
  // The last load's warning of a picture decoded only in part (damaged or cut data); empty
  // for a whole picture and for formats that do not tell.
  const QString &Warning() const { return FWarning; }

protected:
  uint16_t FFlags = 0;
  bool FKeepReducedSize = false;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int32_t FPageCount = 1;
  int32_t FByteCount = 0;
  QString FWarning;
};

// Adds a registration (extensions stored lower-cased, otherwise as given); a class that is
// already registered has its registration overwritten in place.
void RegisterRasterFormat(const TRasterClass *RasterClass, const QString &Description, const QString &Extensions,
                          uint16_t Flags);
// Empties the registry (shut-down and test fixtures).
void UnregisterRasterFormats();
// A copy of the registrations in registration order.
std::vector<TRasterClassHolder> RasterFormats();

// The file-dialog filter of the formats offered for saving: "description (masks)|masks"
// parts joined by "|". Blanks around an extension entry are dropped from the masks.
QString GetRasterFilter();
// The first registered class whose extension list contains the name's lower-cased
// extension followed by ";"; nullptr for an empty name or extension.
const TRasterClass *FindRasterClassByFileName(const QString &FileName);
// The first class whose list contains Extension (with its dot, any case) + ";" and whose
// flags include RequiredFlags; nullptr when none.
const TRasterClass *FindRasterClassByExtension(const QString &Extension, uint16_t RequiredFlags = 0);
// Flags of the class's first registration; 0 when not registered.
uint16_t GetRasterFlags(const TRasterClass *RasterClass);
// A new raster of the class with its registration's flags.
std::unique_ptr<TdtpRaster> CreateRaster(const TRasterClass *RasterClass);

// The extension of a file name with its dot, as in ".jpg"; empty when the last path
// component has no dot.
QString ExtractFileExt(const QString &FileName);
