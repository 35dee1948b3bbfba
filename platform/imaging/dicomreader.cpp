#include "platform/imaging/dicomreader.h"

#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"

#include <QBuffer>
#include <QIODevice>
#include <mutex>

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmimage/diregist.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/oflog/oflog.h>

struct TDicomReader::TState {
  QByteArray Bytes;
  DcmFileFormat File;
};

namespace {
// The file's bytes as a stream that can be opened again at an offset, so that the parse
// leaves long values where they are (and loads them only when used) instead of setting
// aside whatever length a damaged element declares.
class TMemoryStream : public DcmInputBufferStream {
public:
  TMemoryStream(const char *Data, offile_off_t Size, offile_off_t Offset) : FData(Data), FSize(Size) {
    setBuffer(Data, Size);
    setEos();
    if (Offset > 0) skip(Offset);
  }
  DcmInputStreamFactory *newFactory() const override;

private:
  const char *FData;
  offile_off_t FSize;
};

class TMemoryStreamFactory : public DcmInputStreamFactory {
public:
  TMemoryStreamFactory(const char *Data, offile_off_t Size, offile_off_t Offset)
      : FData(Data), FSize(Size), FOffset(Offset) {}
  DcmInputStream *create() const override { return new TMemoryStream(FData, FSize, FOffset); }
  DcmInputStreamFactory *clone() const override { return new TMemoryStreamFactory(*this); }
  DcmInputStreamFactoryType ident() const override { return DFT_DcmInputFileStreamFactory; }

private:
  const char *FData;
  offile_off_t FSize, FOffset;
};

DcmInputStreamFactory *TMemoryStream::newFactory() const { return new TMemoryStreamFactory(FData, FSize, tell()); }

void StartDcmtk() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    // Damaged files are reported through the picture error, not the toolkit's log.
    OFLog::configure(OFLogger::OFF_LOG_LEVEL);
    DJDecoderRegistration::registerCodecs();
    DJLSDecoderRegistration::registerCodecs();
    DcmRLEDecoderRegistration::registerCodecs();
  });
}
// True when every element of the data set declares no more bytes than the file holds. A
// long element is only loaded when it is used, so a length read from a damaged file would
// otherwise be allocated as it stands.
bool LengthsFitIn(DcmItem &Set, size_t FileSize) {
  DcmStack Stack;
  while (Set.nextObject(Stack, OFTrue).good()) {
    DcmObject *Object = Stack.top();
    if (!Object) break;
    const Uint32 Length = Object->getLength();
    if (Length != DCM_UndefinedLength && Length > FileSize) return false;
  }
  return true;
}

// The first frame of a JPEG or JPEG 2000 data set, decoded by the program's own reader (the
// toolkit has no JPEG 2000 codec, and its JPEG codec refuses some files). False when the data
// set holds no such frame.
bool ReadEncapsulatedFrame(DcmDataset &Data, TBitmap32 &Bitmap) {
  const E_TransferSyntax Xfer = Data.getOriginalXfer();
  if (Xfer != EXS_JPEG2000LosslessOnly && Xfer != EXS_JPEG2000 && Xfer != EXS_JPEGProcess1 &&
      Xfer != EXS_JPEGProcess2_4 && Xfer != EXS_JPEGProcess14SV1 && Xfer != EXS_JPEGProcess14)
    return false;
  DcmElement *Element = nullptr;
  if (Data.findAndGetElement(DCM_PixelData, Element).bad()) return false;
  auto *Pixels = dynamic_cast<DcmPixelData *>(Element);
  DcmPixelSequence *Sequence = nullptr;
  if (!Pixels || Pixels->getEncapsulatedRepresentation(Xfer, nullptr, Sequence).bad() || !Sequence) return false;
  Sint32 Frames = 1;
  Data.findAndGetSint32(DCM_NumberOfFrames, Frames);
  // Item 0 is the offset table; with one fragment a frame, the first frame is item 1 alone.
  const unsigned long Items = Sequence->card();
  const unsigned long Last = Frames > 1 && Items == static_cast<unsigned long>(Frames) + 1 ? 1 : Items - 1;
  QByteArray Stream;
  for (unsigned long I = 1; I <= Last && I < Items; ++I) {
    DcmPixelItem *Item = nullptr;
    Uint8 *Bytes = nullptr;
    if (Sequence->getItem(Item, I).bad() || !Item || Item->getUint8Array(Bytes).bad() || !Bytes) return false;
    Stream.append(reinterpret_cast<const char *>(Bytes), qsizetype(Item->getLength()));
  }
  QBuffer Buffer(&Stream);
  Buffer.open(QIODevice::ReadOnly);
  const TPictureFormat Format = DetectPictureFormat(&Buffer);
  if (Format != TPictureFormat::pfJpeg && Format != TPictureFormat::pfJp2 && Format != TPictureFormat::pfJ2k)
    throw EPictureError(PictureMessages::Corrupted());
  TPictureReader::Open(&Buffer)->Read(Bitmap);
  return true;
}
} // namespace

TDicomReader::TDicomReader(QIODevice *Stream) : FState(std::make_unique<TState>()) {
  if (!Stream) throw EPictureError(PictureMessages::Corrupted());
  StartDcmtk();
  FState->Bytes = ReadPictureBytes(Stream, MaxBytes);
  TMemoryStream in(FState->Bytes.constData(), offile_off_t(FState->Bytes.size()), 0);
  DcmFileFormat &file = FState->File;
  file.transferInit();
  const OFCondition read = file.read(in, EXS_Unknown, EGL_noChange, DCM_MaxReadLength);
  file.transferEnd();
  DcmDataset *data = file.getDataset();
  Uint16 rows = 0, columns = 0;
  if (read.bad() || !data || data->findAndGetUint16(DCM_Rows, rows).bad() ||
      data->findAndGetUint16(DCM_Columns, columns).bad() || !data->tagExists(DCM_PixelData) ||
      !LengthsFitIn(*data, size_t(FState->Bytes.size())) ||
      (file.getMetaInfo() && !LengthsFitIn(*file.getMetaInfo(), size_t(FState->Bytes.size()))))
    throw EPictureError(PictureMessages::Corrupted());
  CheckPictureSize(columns, rows);
  FInfo.Format = TPictureFormat::pfDicom;
  FInfo.Width = columns;
  FInfo.Height = rows;
}

TDicomReader::~TDicomReader() = default;

void TDicomReader::Read(TBitmap32 &Bitmap, int, int) {
  DcmDataset *data = FState->File.getDataset();
  DicomImage image(&FState->File, data->getOriginalXfer(), CIF_UsePartialAccessToPixelData, 0, 1);
  if (image.getStatus() != EIS_Normal || image.getWidth() == 0 || image.getHeight() == 0) {
    if (!ReadEncapsulatedFrame(*data, Bitmap)) throw EPictureError(PictureMessages::Corrupted());
    FInfo.Width = Bitmap.Width();
    FInfo.Height = Bitmap.Height();
    return;
  }
  const unsigned long width = image.getWidth(), height = image.getHeight();
  CheckPictureSize(int64_t(width), int64_t(height));
  const bool mono = image.isMonochrome();
  if (mono && (image.getWindowCount() == 0 || !image.setWindow(0))) image.setMinMaxWindow();
  // Monochrome: one byte per pixel; colour: red, green and blue bytes, pixel by pixel.
  const auto *pixels = static_cast<const Uint8 *>(image.getOutputData(8, 0, 0));
  if (!pixels || image.getOutputDataSize(8) < width * height * (mono ? 1 : 3))
    throw EPictureError(PictureMessages::Corrupted());
  Bitmap.SetSizeUninitialised(int(width), int(height));
  for (unsigned long y = 0; y < height; ++y) {
    TColor32 *row = Bitmap.ScanLine(int(y));
    for (unsigned long x = 0; x < width; ++x) {
      const Uint8 *p = pixels + (y * width + x) * (mono ? 1 : 3);
      row[x] = mono ? TColor32::FromChannels(p[0], p[0], p[0]) : TColor32::FromChannels(p[0], p[1], p[2]);
    }
  }
  FInfo.Width = int(width);
  FInfo.Height = int(height);
}
