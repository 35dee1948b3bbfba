#include "platform/imaging/dicomreader.h"

#include "platform/core/finally.h"
#include "platform/core/inflatebound.h"
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"

#include <QBuffer>
#include <QIODevice>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

#include <zlib.h>

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dccodec.h>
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
  // For a data set the toolkit refuses: the first frame of its encapsulated pixel data, found
  // in the bytes, and the program's reader of it.
  QByteArray Frame;
  QBuffer FrameBuffer;
  std::unique_ptr<TPictureReader> FrameReader;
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
    // A JPEG stream says its own colours (JFIF or Adobe markers): files labelled RGB often
    // hold YCbCr JPEG data.
    DJDecoderRegistration::registerCodecs(EDC_guess);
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

// True for a file whose meta information names its kind and whose data set holds elements,
// none of them describing pixels (groups 0028 and 7FE0): a directory, a report, a plan.
bool HoldsNoPicture(DcmFileFormat &File) {
  DcmMetaInfo *Meta = File.getMetaInfo();
  DcmDataset *Data = File.getDataset();
  if (!Meta || !Meta->tagExists(DCM_MediaStorageSOPClassUID) || !Data || Data->card() == 0) return false;
  for (unsigned long I = 0; I < Data->card(); ++I) {
    const DcmElement *Element = Data->getElement(I);
    const Uint16 Group = Element ? Element->getGTag() : 0;
    if (Group == 0x0028 || Group == 0x7FE0) return false;
  }
  return true;
}

// The program's reader of a frame in Buffer (open for reading); raises "Picture data is
// corrupted" for a frame that is no JPEG or JPEG 2000 picture.
std::unique_ptr<TPictureReader> OpenFrameReader(QBuffer &Buffer) {
  const TPictureFormat Format = DetectPictureFormat(&Buffer);
  if (Format != TPictureFormat::pfJpeg && Format != TPictureFormat::pfJp2 && Format != TPictureFormat::pfJ2k)
    throw EPictureError(PictureMessages::Corrupted());
  return TPictureReader::Open(&Buffer);
}

// The first frame of a JPEG or JPEG 2000 data set, decoded by the program's own reader (the
// toolkit has no JPEG 2000 codec, and its JPEG codec refuses some files). False when the data
// set holds no such frame.
bool ReadEncapsulatedFrame(DcmDataset &Data, TBitmap32 &Bitmap, QString &Warning) {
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
  const std::unique_ptr<TPictureReader> Reader = OpenFrameReader(Buffer);
  Reader->Read(Bitmap);
  Warning = Reader->Info().Warning;
  return true;
}

uint32_t Le32(const char *At) {
  const auto *B = reinterpret_cast<const unsigned char *>(At);
  return uint32_t(B[0]) | uint32_t(B[1]) << 8 | uint32_t(B[2]) << 16 | uint32_t(B[3]) << 24;
}

constexpr char DeflatedSyntax[] = "1.2.840.10008.1.2.1.99";
constexpr char ExplicitSyntax[] = "1.2.840.10008.1.2.1";

// Whether an explicit little endian element of this value representation has the long form:
// two reserved bytes and a 32-bit length.
bool LongForm(const char *Vr) {
  static const char *const Long[] = {"SQ", "UC", "UN", "UR", "UT", "SV", "UV"};
  return Vr[0] == 'O' || std::any_of(std::begin(Long), std::end(Long), [Vr](const char *L) {
           return Vr[0] == L[0] && Vr[1] == L[1];
         });
}

// Follows the elements of an explicit little endian data set as its bytes arrive, for the end
// its pixel data element announces: where that element, (7FE0,0010) of a defined length at the
// top level, ends; 0 while it is not reached (or has no defined length).
class TAnnouncedEnd {
public:
  size_t Follow(const char *D, size_t Size) {
    while (FEnd == 0 && FAt <= Size && Size - FAt >= 8) {
      const uint32_t Group = uint32_t(uint8_t(D[FAt]) | uint8_t(D[FAt + 1]) << 8);
      const uint32_t Element = uint32_t(uint8_t(D[FAt + 2]) | uint8_t(D[FAt + 3]) << 8);
      if (Group == 0xFFFE) {
        // An item, or the end of an item or a sequence of undefined length.
        const uint32_t Length = Le32(D + FAt + 4);
        FAt += 8;
        if (Element != 0xE000) FDepth = FDepth > 0 ? FDepth - 1 : 0;
        else if (Length == Undefined) ++FDepth;
        else FAt += Length;
        continue;
      }
      const bool Long = LongForm(D + FAt + 4);
      const size_t Header = Long ? 12 : 8;
      if (Size - FAt < Header) break;
      const uint32_t Length = Long ? Le32(D + FAt + 8) : uint32_t(uint8_t(D[FAt + 6]) | uint8_t(D[FAt + 7]) << 8);
      if (FDepth == 0 && Group == 0x7FE0 && Element == 0x0010) {
        if (Length == Undefined) return 0;
        FEnd = FAt + Header + Length;
        break;
      }
      FAt += Header;
      if (Length == Undefined) ++FDepth;
      else FAt += Length;
    }
    return FEnd;
  }

private:
  static constexpr uint32_t Undefined = 0xFFFFFFFFu;
  size_t FAt = 0, FEnd = 0;
  int FDepth = 0;
};

// A file of the deflated transfer syntax as the same file in explicit little endian: its data
// set inflated (raw deflate) behind the file meta information, whose transfer syntax and group
// length are rewritten. The file as it is when it is not deflated or its meta information
// cannot be followed. The data set may inflate to at most Limit bytes and to MaxDeflateRatio
// times its packed size ("Picture is too large" beyond), and to no more than 1 MiB past the
// end its pixel data announces ("Picture data is corrupted" beyond, as for deflated data that
// does not inflate).
QByteArray InflateDeflatedDataSet(const QByteArray &File, size_t Limit) {
  const char *D = File.constData();
  const size_t N = size_t(File.size());
  // The meta information: explicit little endian from offset 132, its length in (0002,0000).
  size_t Q = 132;
  if (N < Q + 12 || std::memcmp(D + Q, "\x02\x00\x00\x00UL\x04\x00", 8) != 0) return File;
  const size_t MetaEnd = Q + 12 + Le32(D + Q + 8);
  if (MetaEnd > N) return File;
  size_t SyntaxAt = 0, SyntaxLength = 0;
  for (Q += 12; Q + 8 <= MetaEnd;) {
    const bool Long = LongForm(D + Q + 4);
    const size_t Header = Long ? 12 : 8;
    if (Q + Header > MetaEnd) return File;
    const size_t Length = Long ? Le32(D + Q + 8) : size_t(uint8_t(D[Q + 6]) | uint8_t(D[Q + 7]) << 8);
    if (Length > MetaEnd - Q - Header) return File;
    if (std::memcmp(D + Q, "\x02\x00\x10\x00", 4) == 0) SyntaxAt = Q, SyntaxLength = Length;
    Q += Header + Length;
  }
  if (SyntaxAt == 0) return File;
  QByteArray Syntax(D + SyntaxAt + 8, qsizetype(SyntaxLength));
  while (Syntax.endsWith('\0') || Syntax.endsWith(' ')) Syntax.chop(1);
  if (Syntax != DeflatedSyntax) return File;

  // The meta information in explicit little endian, the data set inflated straight behind it.
  const QByteArray Explicit(ExplicitSyntax, sizeof ExplicitSyntax); // with its padding zero
  QByteArray Out = File.left(qsizetype(SyntaxAt + 6));
  Out.append(char(Explicit.size() & 0xFF)).append(char(Explicit.size() >> 8)).append(Explicit);
  Out.append(File.mid(qsizetype(SyntaxAt + 8 + SyntaxLength), qsizetype(MetaEnd - SyntaxAt - 8 - SyntaxLength)));
  const uint32_t MetaLength = uint32_t(size_t(Out.size()) - 144);
  for (int I = 0; I < 4; ++I) Out[140 + I] = char(MetaLength >> (8 * I));
  const size_t DataSetAt = size_t(Out.size());

  const size_t Packed = N - MetaEnd;
  const size_t Bound = size_t(std::min<uint64_t>(Limit, uint64_t(Packed) * MaxDeflateRatio + (uint64_t(64) << 10)));
  constexpr size_t PastPixels = size_t(1) << 20;
  TAnnouncedEnd Announced;
  // What has inflated so far, checked against both bounds.
  auto Check = [&](size_t Have) {
    const size_t AnnouncedEnd = Announced.Follow(Out.constData() + DataSetAt, Have);
    if (AnnouncedEnd > 0 && Have > AnnouncedEnd + PastPixels) throw EPictureError(PictureMessages::Corrupted());
    if (Have > Bound) throw EPictureError(PictureMessages::TooLarge());
  };
  z_stream Z{};
  if (inflateInit2(&Z, -MAX_WBITS) != Z_OK) throw EPictureError(PictureMessages::Corrupted());
  const TFinally End([&Z] { inflateEnd(&Z); });
  Z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(D + MetaEnd));
  Z.avail_in = uInt(std::min<size_t>(Packed, UINT32_MAX));
  int Status = Z_OK;
  constexpr size_t Chunk = size_t(1) << 16;
  while (Status == Z_OK) {
    const size_t Have = size_t(Out.size()) - DataSetAt;
    Check(Have);
    Out.resize(qsizetype(DataSetAt + Have + Chunk));
    Z.next_out = reinterpret_cast<Bytef *>(Out.data() + DataSetAt + Have);
    Z.avail_out = uInt(Chunk);
    Status = inflate(&Z, Z_NO_FLUSH);
    const size_t Got = Chunk - Z.avail_out;
    Out.resize(qsizetype(DataSetAt + Have + Got));
    if (Status == Z_BUF_ERROR && Got > 0) Status = Z_OK;
  }
  if (Status != Z_STREAM_END) throw EPictureError(PictureMessages::Corrupted());
  Check(size_t(Out.size()) - DataSetAt);
  Out.squeeze();
  return Out;
}

// A fragment that starts a picture of its own: a JPEG's start of image, a JPEG 2000 code
// stream's start or a JP2 file's signature box.
bool StartsPicture(const char *At, size_t Size) {
  static const char Jp2Signature[] = "\0\0\0\x0CjP  ";
  return (Size >= 2 && At[0] == '\xFF' && (At[1] == '\xD8' || At[1] == '\x4F')) ||
         (Size >= 8 && std::memcmp(At, Jp2Signature, 8) == 0);
}
} // namespace

QByteArray FindEncapsulatedFrame(const QByteArray &File) {
  const char *D = File.constData();
  const size_t N = size_t(File.size());
  // The items begin after the pixel data's tag, its "OB" (or "OW", "UN") and two zero bytes in
  // explicit VR or nothing in implicit VR, and the undefined length. The last such element is
  // the picture's (an icon's pixel data stands before it).
  static const char Tag[] = "\xE0\x7F\x10\x00";
  static const char Undefined[] = "\xFF\xFF\xFF\xFF";
  static const char Item[] = "\xFE\xFF\x00\xE0";
  static const char End[] = "\xFE\xFF\xDD\xE0";
  size_t Items = 0;
  for (qsizetype At = File.indexOf(QByteArray::fromRawData(Tag, 4)); At >= 0;
       At = File.indexOf(QByteArray::fromRawData(Tag, 4), At + 1)) {
    size_t Q = size_t(At) + 4;
    if (N - Q >= 4 && (std::memcmp(D + Q, "OB\0\0", 4) == 0 || std::memcmp(D + Q, "OW\0\0", 4) == 0 ||
                       std::memcmp(D + Q, "UN\0\0", 4) == 0))
      Q += 4;
    if (N - Q >= 8 && std::memcmp(D + Q, Undefined, 4) == 0 && std::memcmp(D + Q + 4, Item, 4) == 0) Items = Q + 4;
  }
  if (Items == 0) return {};
  // Item 0: the offset table, one 32-bit offset a frame from the first fragment's item.
  size_t Q = Items;
  if (N - Q < 8) return {};
  const uint32_t TableLength = Le32(D + Q + 4);
  if (TableLength % 4 != 0 || TableLength > N - Q - 8) return {};
  const char *Table = D + Q + 8;
  Q += 8 + TableLength;
  const size_t FirstFragment = Q;
  // With the offsets of two frames the first ends where the second begins.
  const size_t FrameEnd = TableLength >= 8 ? size_t(Le32(Table + 4)) : SIZE_MAX;
  if (TableLength >= 8 && Le32(Table) != 0) return {};
  QByteArray Frame;
  while (N - Q >= 8 && Q - FirstFragment < FrameEnd) {
    if (std::memcmp(D + Q, End, 4) == 0 || std::memcmp(D + Q, Item, 4) != 0) break;
    const uint32_t Length = Le32(D + Q + 4);
    if (Length == 0xFFFFFFFFu) return {};
    // A fragment cut short by the end of the file gives what it holds.
    const size_t Have = std::min<size_t>(Length, N - Q - 8);
    const char *Bytes = D + Q + 8;
    // Without offsets a frame ends where a fragment begins a picture of its own.
    if (TableLength < 8 && !Frame.isEmpty() && StartsPicture(Bytes, Have)) break;
    Frame.append(Bytes, qsizetype(Have));
    if (Have < Length) break;
    Q += 8 + Have;
  }
  return Frame;
}

TDicomReader::TDicomReader(QIODevice *Stream) : FState(std::make_unique<TState>()) {
  if (!Stream) throw EPictureError(PictureMessages::Corrupted());
  StartDcmtk();
  // A deflated data set inflates to no more than a picture at the cap could need.
  const size_t Inflated = size_t(std::min<int64_t>(MaxBytes, PictureMaxPixels() * 8 + (int64_t(16) << 20)));
  FState->Bytes = InflateDeflatedDataSet(ReadPictureBytes(Stream, MaxBytes), Inflated);
  TMemoryStream in(FState->Bytes.constData(), offile_off_t(FState->Bytes.size()), 0);
  DcmFileFormat &file = FState->File;
  file.transferInit();
  const OFCondition read = file.read(in, EXS_Unknown, EGL_noChange, DCM_MaxReadLength);
  file.transferEnd();
  DcmDataset *data = file.getDataset();
  Uint16 rows = 0, columns = 0;
  FInfo.Format = TPictureFormat::pfDicom;
  const bool Fits = read.good() && data && LengthsFitIn(*data, size_t(FState->Bytes.size())) &&
                    (!file.getMetaInfo() || LengthsFitIn(*file.getMetaInfo(), size_t(FState->Bytes.size())));
  // A whole data set without any element describing pixels is no picture (a directory, a
  // report); one of floating-point pixels is one the toolkit does not render.
  if (Fits && HoldsNoPicture(file)) throw EPictureError(PictureMessages::NoPicture());
  if (Fits && !data->tagExists(DCM_PixelData) &&
      (data->tagExists(DCM_FloatPixelData) || data->tagExists(DCM_DoubleFloatPixelData)))
    throw EPictureError(PictureMessages::UnsupportedKind(PictureFormatName(FInfo.Format)));
  if (!Fits || data->findAndGetUint16(DCM_Rows, rows).bad() || data->findAndGetUint16(DCM_Columns, columns).bad() ||
      !data->tagExists(DCM_PixelData)) {
    OpenFoundFrame();
    return;
  }
  CheckPictureSize(columns, rows);
  FInfo.Width = columns;
  FInfo.Height = rows;
}

TDicomReader::~TDicomReader() = default;

void TDicomReader::OpenFoundFrame() {
  TState &S = *FState;
  S.Frame = FindEncapsulatedFrame(S.Bytes);
  S.FrameBuffer.setBuffer(&S.Frame);
  S.FrameBuffer.open(QIODevice::ReadOnly);
  S.FrameReader = OpenFrameReader(S.FrameBuffer);
  FInfo.Width = S.FrameReader->Info().Width;
  FInfo.Height = S.FrameReader->Info().Height;
  FInfo.ColorProfile = S.FrameReader->Info().ColorProfile;
}

void TDicomReader::Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) {
  if (FState->FrameReader) {
    FState->FrameReader->Read(Bitmap, MinWidth, MinHeight);
    FInfo.Width = Bitmap.Width();
    FInfo.Height = Bitmap.Height();
    FInfo.Warning = FState->FrameReader->Info().Warning;
    return;
  }
  DcmDataset *data = FState->File.getDataset();
  // The toolkit holds rescaled values as whole numbers, so values rescaled by a fraction would
  // collapse to a few levels: those are windowed as stored, the window taken back to stored
  // units.
  double Slope = 1, Intercept = 0;
  const bool Stored = data->findAndGetFloat64(DCM_RescaleSlope, Slope).good() && Slope > 0 && Slope < 1 &&
                      !data->tagExists(DCM_ModalityLUTSequence);
  data->findAndGetFloat64(DCM_RescaleIntercept, Intercept);
  // The label as the file gives it: a decompressing codec may relabel the pixels MONOCHROME2,
  // while MONOCHROME1 (lowest value white) holds through every compression.
  OFString Photometric;
  data->findAndGetOFString(DCM_PhotometricInterpretation, Photometric);
  const bool LowestWhite = Photometric == "MONOCHROME1";
  DicomImage image(&FState->File, data->getOriginalXfer(),
                   CIF_UsePartialAccessToPixelData | (Stored ? CIF_IgnoreModalityTransformation : 0), 0, 1);
  if (image.getStatus() != EIS_Normal || image.getWidth() == 0 || image.getHeight() == 0) {
    if (ReadEncapsulatedFrame(*data, Bitmap, FInfo.Warning)) {
      if (LowestWhite) {
        TColor32 *P = Bitmap.Bits();
        for (size_t I = 0; I < Bitmap.CellCount(); ++I)
          P[I] = TColor32::FromChannels(uint8_t(255 - P[I].R()), uint8_t(255 - P[I].G()), uint8_t(255 - P[I].B()), P[I].A());
      }
    } else {
      // Pixels compressed in a way no codec here decodes (video among them) are no damage.
      const E_TransferSyntax Xfer = data->getOriginalXfer();
      if (DcmXfer(Xfer).isEncapsulated() && !DcmCodecList::canChangeCoding(Xfer, EXS_LittleEndianExplicit) &&
          Xfer != EXS_JPEG2000LosslessOnly && Xfer != EXS_JPEG2000)
        throw EPictureError(PictureMessages::UnsupportedKind(PictureFormatName(FInfo.Format)));
      throw EPictureError(PictureMessages::Corrupted());
    }
    FInfo.Width = Bitmap.Width();
    FInfo.Height = Bitmap.Height();
    return;
  }
  const unsigned long width = image.getWidth(), height = image.getHeight();
  CheckPictureSize(int64_t(width), int64_t(height));
  const bool mono = image.isMonochrome();
  if (mono && LowestWhite && image.getPhotometricInterpretation() != EPI_Monochrome1) image.setPolarity(EPP_Reverse);
  if (mono) {
    bool Windowed = !Stored && image.getWindowCount() > 0 && image.setWindow(0);
    double Center = 0, Width = 0;
    if (!Windowed && data->findAndGetFloat64(DCM_WindowCenter, Center).good() &&
        data->findAndGetFloat64(DCM_WindowWidth, Width).good() && Width > 0) {
      if (Stored) Center = (Center - Intercept) / Slope, Width /= Slope;
      // A window narrower than one unit (which the toolkit refuses) still maps the values:
      // as a threshold at its centre.
      Windowed = std::isfinite(Center) && std::isfinite(Width) && image.setWindow(Center, std::max(Width, 1.0));
    }
    if (!Windowed) image.setMinMaxWindow();
  }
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
