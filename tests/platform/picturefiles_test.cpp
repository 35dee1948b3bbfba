// Valid picture files of kinds other readers show right and refuse with a true message: DICOM
// written with DCMTK, TIFF written with libtiff, PSD bytes made by hand and JPEG XR made by
// jxrlib's encoder with a container of our own.
#include "platform/core/finally.h"
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/colormanagement.h"
#include "platform/imaging/jpegcodec.h"
#include "platform/imaging/orientation.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/picturereader.h"
#include "tests/childprocess.h"
#include "tests/platform/swapprofile.h"
#include "tests/platform/testbytes.h"

#include <QBuffer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dctk.h>

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// Decodes Bytes into Out; the error message, empty on success.
QString Decode(const QByteArray &Bytes, TBitmap32 &Out) {
  QByteArray Copy = Bytes;
  QBuffer Buffer(&Copy);
  Buffer.open(QIODevice::ReadOnly);
  try {
    TPictureReader::Open(&Buffer)->Read(Out);
    return QString();
  } catch (const EPictureError &E) {
    return E.Message();
  }
}

QString DecodeError(const QByteArray &Bytes) {
  TBitmap32 Unused;
  return Decode(Bytes, Unused);
}

QByteArray FileBytes(const QString &Name) {
  QFile F(Name);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

bool Near(TColor32 C, int R, int G, int B, int Tolerance = 8) {
  return std::abs(C.R() - R) <= Tolerance && std::abs(C.G() - G) <= Tolerance && std::abs(C.B() - B) <= Tolerance;
}

// ---- DICOM

// A DICOM file written by DCMTK in the transfer syntax: Fill sets the data set's elements.
QByteArray DicomFile(const std::function<void(DcmDataset &)> &Fill, E_TransferSyntax Syntax = EXS_LittleEndianExplicit,
                     const char *SopClass = UID_SecondaryCaptureImageStorage) {
  DcmFileFormat File;
  DcmDataset &D = *File.getDataset();
  D.putAndInsertString(DCM_SOPClassUID, SopClass);
  D.putAndInsertString(DCM_SOPInstanceUID, "1.2.826.0.1.3680043.2.1143.1");
  Fill(D);
  QTemporaryDir Folder;
  const QString Name = Folder.filePath(QStringLiteral("picture.dcm"));
  EXPECT_TRUE(File.saveFile(QFile::encodeName(Name).constData(), Syntax).good());
  return FileBytes(Name);
}

// The picture elements of W x H pixels of the given samples, bits and photometric label.
void PictureElements(DcmDataset &D, int W, int H, int Samples, int Bits, const char *Photometric) {
  D.putAndInsertUint16(DCM_SamplesPerPixel, Uint16(Samples));
  D.putAndInsertString(DCM_PhotometricInterpretation, Photometric);
  if (Samples > 1) D.putAndInsertUint16(DCM_PlanarConfiguration, 0);
  D.putAndInsertUint16(DCM_Rows, Uint16(H));
  D.putAndInsertUint16(DCM_Columns, Uint16(W));
  D.putAndInsertUint16(DCM_BitsAllocated, Uint16(Bits));
  D.putAndInsertUint16(DCM_BitsStored, Uint16(Bits));
  D.putAndInsertUint16(DCM_HighBit, Uint16(Bits - 1));
  D.putAndInsertUint16(DCM_PixelRepresentation, 0);
}

// Encapsulated pixel data of one fragment (after an empty offset table).
void EncapsulatedPixels(DcmDataset &D, E_TransferSyntax Syntax, const QByteArray &Fragment) {
  auto *Sequence = new DcmPixelSequence(DcmTag(DCM_PixelData, EVR_OB));
  Sequence->insert(new DcmPixelItem(DcmTag(DCM_Item, EVR_OB)));
  auto *Item = new DcmPixelItem(DcmTag(DCM_Item, EVR_OB));
  Item->putUint8Array(reinterpret_cast<const Uint8 *>(Fragment.constData()), Uint32(Fragment.size()));
  Sequence->insert(Item);
  auto *Pixels = new DcmPixelData(DCM_PixelData);
  Pixels->putOriginalRepresentation(Syntax, nullptr, Sequence);
  D.insert(Pixels);
}

// Four colour bars: red, green, blue, yellow.
TBitmap32 Bars(int W, int H) {
  static const TColor32 Colours[4] = {TColor32::FromChannels(220, 30, 30), TColor32::FromChannels(30, 200, 40),
                                      TColor32::FromChannels(40, 50, 210), TColor32::FromChannels(230, 220, 40)};
  TBitmap32 B(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      B.Pixel(X, Y) = Colours[X * 4 / W];
  return B;
}

} // namespace

// A JPEG stream holds YCbCr (JFIF) whatever the data set's label says: the colours come as
// the stream codes them, not turned violet by taking YCbCr for RGB.
TEST(DicomFiles, JpegColoursFollowTheStreamNotTheLabel) {
  const TBitmap32 Source = Bars(32, 16);
  QByteArray Jpeg;
  QBuffer Out(&Jpeg);
  Out.open(QIODevice::WriteOnly);
  WriteJpeg(&Out, Source, TJpegWriteSettings{95, TJpegSubsampling::jss444, false});
  for (const char *Label : {"RGB", "YBR_FULL_422"}) {
    SCOPED_TRACE(Label);
    const QByteArray File = DicomFile(
        [&](DcmDataset &D) {
          PictureElements(D, 32, 16, 3, 8, Label);
          EncapsulatedPixels(D, EXS_JPEGProcess1, Jpeg);
        },
        EXS_JPEGProcess1);
    TBitmap32 B;
    ASSERT_EQ(Decode(File, B), QString());
    ASSERT_EQ(B.Width(), 32);
    for (int Bar = 0; Bar < 4; ++Bar) {
      const TColor32 Want = Source.Pixel(Bar * 8 + 4, 8), Got = B.Pixel(Bar * 8 + 4, 8);
      EXPECT_TRUE(Near(Got, Want.R(), Want.G(), Want.B())) << Bar << ": " << int(Got.R()) << " " << int(Got.G()) << " " << int(Got.B());
    }
  }
}

// Windows narrower than one unit, and values rescaled by a fraction (which the toolkit holds
// as whole numbers), still map the values: a ramp stays a ramp, a narrow window a threshold.
TEST(DicomFiles, NarrowWindowsAndFractionalRescalesMapTheirValues) {
  struct TCase {
    const char *Name;
    const char *Slope, *Center, *Width; // nullptr: element left out
    std::vector<int> Want;              // the 11 output levels, within 3
  };
  const std::vector<int> Ramp = {0, 25, 51, 76, 102, 127, 153, 178, 204, 229, 255};
  const std::vector<int> Threshold = {0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255};
  const std::vector<int> Half = {0, 0, 0, 0, 0, 0, 51, 102, 153, 204, 255};
  const TCase Cases[] = {
      {"fraction, window of the range", "0.001", "0.5", "1", Ramp},
      {"fraction, half a unit wide", "0.001", "0.75", "0.5", Half},
      {"fraction, no window", "0.001", nullptr, nullptr, Ramp},
      {"whole values, window under a unit", "1", "450", "0.5", Threshold},
      {"whole values, ordinary window", "1", "500", "1001", Ramp},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    const QByteArray File = DicomFile([&](DcmDataset &D) {
      PictureElements(D, 11, 1, 1, 16, "MONOCHROME2");
      D.putAndInsertString(DCM_RescaleSlope, C.Slope);
      D.putAndInsertString(DCM_RescaleIntercept, "0");
      if (C.Center) D.putAndInsertString(DCM_WindowCenter, C.Center);
      if (C.Width) D.putAndInsertString(DCM_WindowWidth, C.Width);
      Uint16 Values[11];
      for (int I = 0; I < 11; ++I) Values[I] = Uint16(I * 100);
      D.putAndInsertUint16Array(DCM_PixelData, Values, 11);
    });
    TBitmap32 B;
    ASSERT_EQ(Decode(File, B), QString());
    ASSERT_EQ(B.Width(), 11);
    for (int I = 0; I < 11; ++I) EXPECT_NEAR(B.Pixel(I, 0).R(), C.Want[size_t(I)], 3) << I;
  }
}

// A deflated data set is read as the explicit one it inflates to; a damaged deflate stream
// is damage.
TEST(DicomFiles, DeflatedDataSetsAreRead) {
  auto Fill = [](DcmDataset &D) {
    PictureElements(D, 40, 30, 1, 8, "MONOCHROME2");
    D.putAndInsertString(DCM_WindowCenter, "128");
    D.putAndInsertString(DCM_WindowWidth, "256");
    std::vector<Uint8> Values(40 * 30);
    for (size_t I = 0; I < Values.size(); ++I) Values[I] = Uint8((I % 40) * 6);
    D.putAndInsertUint8Array(DCM_PixelData, Values.data(), Values.size());
  };
  const QByteArray Deflated = DicomFile(Fill, EXS_DeflatedLittleEndianExplicit);
  ASSERT_TRUE(Deflated.contains("1.2.840.10008.1.2.1.99"));
  TBitmap32 B, Plain;
  ASSERT_EQ(Decode(Deflated, B), QString());
  ASSERT_EQ(Decode(DicomFile(Fill), Plain), QString());
  ASSERT_EQ(B.Width(), 40);
  ASSERT_EQ(B.Height(), 30);
  EXPECT_TRUE(std::equal(B.Bits(), B.Bits() + B.CellCount(), Plain.Bits(),
                         [](TColor32 A, TColor32 C) { return A.ARGB == C.ARGB; }));
  EXPECT_EQ(B.Pixel(39, 0).R(), 234);
  // Cut in the middle of the deflated data, behind the meta information.
  const qsizetype MetaEnd = 144 + qsizetype(uint8_t(Deflated[140]) | uint8_t(Deflated[141]) << 8);
  const QByteArray Damaged = Deflated.left(MetaEnd + (Deflated.size() - MetaEnd) / 2);
  EXPECT_EQ(DecodeError(Damaged), PictureMessages::Corrupted());
}

// Valid DICOM files without a picture, or of pixels no codec here decodes, say so.
TEST(DicomFiles, FilesWithoutAPictureAndUnsupportedOnesSayWhatIsTrue) {
  const QByteArray Report = DicomFile(
      [](DcmDataset &D) {
        D.putAndInsertString(DCM_Modality, "SR");
        D.putAndInsertString(DCM_ValueType, "CONTAINER");
      },
      EXS_LittleEndianExplicit, UID_BasicTextSRStorage);
  const QByteArray Directory = DicomFile(
      [](DcmDataset &D) {
        D.putAndInsertString(DCM_FileSetID, "PHOTOS");
        D.insertEmptyElement(DCM_DirectoryRecordSequence);
      },
      EXS_LittleEndianExplicit, UID_MediaStorageDirectoryStorage);
  const QByteArray Video = DicomFile(
      [](DcmDataset &D) {
        PictureElements(D, 64, 48, 3, 8, "YBR_PARTIAL_420");
        EncapsulatedPixels(D, EXS_MPEG2MainProfileAtMainLevel, QByteArray("\0\0\1\xB3\x04\x03\0\x10", 8));
      },
      EXS_MPEG2MainProfileAtMainLevel);
  EXPECT_EQ(DecodeError(Report), QStringLiteral("The file holds no picture"));
  EXPECT_EQ(DecodeError(Directory), QStringLiteral("The file holds no picture"));
  EXPECT_EQ(DecodeError(Video), QStringLiteral("This kind of DICOM picture is not supported"));
  // A picture's data set whose pixel data is cut away is damaged, not pictureless.
  const QByteArray Whole = DicomFile([](DcmDataset &D) {
    PictureElements(D, 8, 8, 1, 8, "MONOCHROME2");
    const Uint8 Values[64] = {};
    D.putAndInsertUint8Array(DCM_PixelData, Values, 64);
  });
  EXPECT_EQ(DecodeError(Whole.left(Whole.indexOf(QByteArray("\xE0\x7F\x10\x00", 4)))), PictureMessages::Corrupted());
}

namespace {
// ---- TIFF

struct TPaletteTiff {
  int Bits;
  bool Alpha;
  bool Tiled;
};

// A palette TIFF of W x H written by libtiff: index (x + y) mod the palette's size, entry I of
// red I x 16, green 255 - I x 16, blue 100; alpha (when asked) x x 12.
QByteArray PaletteTiff(const TPaletteTiff &T, int W, int H) {
  QTemporaryDir Folder;
  const QString Name = Folder.filePath(QStringLiteral("palette.tif"));
  TIFF *Out = TIFFOpen(QFile::encodeName(Name).constData(), "w");
  const uint16_t Samples = T.Alpha ? 2 : 1;
  TIFFSetField(Out, TIFFTAG_IMAGEWIDTH, uint32_t(W));
  TIFFSetField(Out, TIFFTAG_IMAGELENGTH, uint32_t(H));
  TIFFSetField(Out, TIFFTAG_BITSPERSAMPLE, uint16_t(T.Bits));
  TIFFSetField(Out, TIFFTAG_SAMPLESPERPIXEL, Samples);
  TIFFSetField(Out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
  TIFFSetField(Out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(Out, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  if (T.Alpha) {
    const uint16_t Kind = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(Out, TIFFTAG_EXTRASAMPLES, 1, &Kind);
  }
  const int Entries = 1 << T.Bits;
  std::vector<uint16_t> R(static_cast<size_t>(Entries)), G(R), B(R);
  for (int I = 0; I < Entries; ++I) {
    R[size_t(I)] = uint16_t(std::min(255, I * 16) * 257);
    G[size_t(I)] = uint16_t(std::max(0, 255 - I * 16) * 257);
    B[size_t(I)] = uint16_t(100 * 257);
  }
  TIFFSetField(Out, TIFFTAG_COLORMAP, R.data(), G.data(), B.data());
  // Samples of Bits each, packed from the highest bit, rows (or tile rows) whole bytes.
  auto Packed = [&](int X0, int Y, int Count) {
    QByteArray Row(int((Count * Samples * T.Bits + 7) / 8), '\0');
    for (int K = 0; K < Count; ++K) {
      const int X = X0 + K;
      const int Values[2] = {X < W ? (X + Y) % Entries : 0, X < W ? std::min(255, X * 12) >> (8 - std::min(8, T.Bits)) : 0};
      for (int S = 0; S < Samples; ++S) {
        if (T.Bits == 16) { // libtiff takes 16-bit samples in the machine's byte order
          const uint16_t V = uint16_t(Values[S]);
          std::memcpy(Row.data() + (K * Samples + S) * 2, &V, 2);
          continue;
        }
        const int Bit = (K * Samples + S) * T.Bits;
        for (int I = 0; I < T.Bits; ++I)
          if (Values[S] >> (T.Bits - 1 - I) & 1) Row[(Bit + I) / 8] = char(Row[(Bit + I) / 8] | (0x80 >> ((Bit + I) % 8)));
      }
    }
    return Row;
  };
  if (T.Tiled) {
    TIFFSetField(Out, TIFFTAG_TILEWIDTH, 16u);
    TIFFSetField(Out, TIFFTAG_TILELENGTH, 16u);
    for (int Y0 = 0; Y0 < H; Y0 += 16)
      for (int X0 = 0; X0 < W; X0 += 16) {
        QByteArray Tile;
        for (int Y = Y0; Y < Y0 + 16; ++Y) Tile += Packed(X0, Y, 16);
        TIFFWriteTile(Out, Tile.data(), uint32_t(X0), uint32_t(Y0), 0, 0);
      }
  } else {
    TIFFSetField(Out, TIFFTAG_ROWSPERSTRIP, 4u);
    for (int Y = 0; Y < H; ++Y) {
      QByteArray Row = Packed(0, Y, W);
      TIFFWriteScanline(Out, Row.data(), uint32_t(Y), 0);
    }
  }
  TIFFClose(Out);
  return FileBytes(Name);
}
} // namespace

// Palette pictures are read sample by sample like grey and RGB ones: their alpha is kept and
// tiled ones are read, at every depth of index.
TEST(TiffFiles, PalettePicturesKeepTheirAlphaAndTheirTiles) {
  const int W = 37, H = 21;
  const TPaletteTiff Cases[] = {{8, true, false}, {8, true, true}, {4, false, true}, {2, false, false},
                                {8, false, true}, {16, true, true}, {1, false, true}};
  for (const TPaletteTiff &T : Cases) {
    SCOPED_TRACE(testing::Message() << T.Bits << " bits" << (T.Alpha ? ", alpha" : "") << (T.Tiled ? ", tiled" : ""));
    TBitmap32 B;
    ASSERT_EQ(Decode(PaletteTiff(T, W, H), B), QString());
    ASSERT_EQ(B.Width(), W);
    ASSERT_EQ(B.Height(), H);
    const int Entries = 1 << T.Bits;
    for (int Y = 0; Y < H; Y += 5)
      for (int X = 0; X < W; X += 3) {
        const int I = (X + Y) % Entries;
        const TColor32 C = B.Pixel(X, Y);
        ASSERT_TRUE(Near(C, std::min(255, I * 16), std::max(0, 255 - I * 16), 100, 0))
            << X << "," << Y << ": " << int(C.R()) << " " << int(C.G()) << " " << int(C.B());
        const int Alpha = T.Alpha ? (std::min(255, X * 12) >> (8 - std::min(8, T.Bits))) * 255 / ((1 << std::min(8, T.Bits)) - 1) : 255;
        if (T.Bits == 8 || !T.Alpha) {
          ASSERT_EQ(C.A(), Alpha) << X << "," << Y;
        }
      }
  }
}

namespace {
// ---- JPEG XR

// Pixel (x, y) of a 16 x 8 picture: a red block at the top left, green at the top right,
// blue at the bottom left, grey elsewhere.
TColor32 Quadrants(int X, int Y) {
  if (X < 4 && Y < 4) return TColor32::FromChannels(255, 0, 0);
  if (X >= 12 && Y < 4) return TColor32::FromChannels(0, 255, 0);
  if (X < 4 && Y >= 4) return TColor32::FromChannels(0, 0, 255);
  return TColor32::FromChannels(128, 128, 128);
}

// The 16 x 8 quadrant picture as a lossless JPEG XR file made by jxrlib's encoder from an RGB
// TIFF; empty when the encoder is not installed.
QByteArray QuadrantJxr() {
  const QString Encoder = QStandardPaths::findExecutable(QStringLiteral("JxrEncApp"));
  if (Encoder.isEmpty()) return {};
  QTemporaryDir Folder;
  const QString In = Folder.filePath(QStringLiteral("in.tif")), Out = Folder.filePath(QStringLiteral("out.jxr"));
  TIFF *T = TIFFOpen(QFile::encodeName(In).constData(), "w");
  TIFFSetField(T, TIFFTAG_IMAGEWIDTH, 16u);
  TIFFSetField(T, TIFFTAG_IMAGELENGTH, 8u);
  TIFFSetField(T, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
  TIFFSetField(T, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
  TIFFSetField(T, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(T, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(T, TIFFTAG_ROWSPERSTRIP, 8u);
  for (int Y = 0; Y < 8; ++Y) {
    uint8_t Row[48];
    for (int X = 0; X < 16; ++X) {
      const TColor32 C = Quadrants(X, Y);
      Row[X * 3] = C.R(), Row[X * 3 + 1] = C.G(), Row[X * 3 + 2] = C.B();
    }
    TIFFWriteScanline(T, Row, uint32_t(Y), 0);
  }
  TIFFClose(T);
  TChildProcess P;
  if (!P.Start(Encoder, {QStringLiteral("-i"), In, QStringLiteral("-o"), Out, QStringLiteral("-c"), QStringLiteral("9")}) ||
      !P.WaitForFinished(20000) || P.ExitCode() != 0)
    return {};
  return FileBytes(Out);
}

// The JPEG XR file with entries set in its container's directory: a new directory at the end
// of the file holds the old entries and these (tag, type, value bytes; an old entry of the tag
// replaced), values of more than four bytes behind it.
QByteArray WithContainerEntries(const QByteArray &Jxr, const std::vector<std::tuple<uint16_t, uint16_t, QByteArray>> &Added) {
  auto Le = [&](qsizetype At, int N) {
    uint32_t V = 0;
    for (int I = N - 1; I >= 0; --I) V = V << 8 | uint8_t(Jxr[At + I]);
    return V;
  };
  const uint32_t Ifd = Le(4, 4), Count = Le(Ifd, 2);
  std::vector<QByteArray> Entries;
  for (uint32_t I = 0; I < Count; ++I) {
    const uint16_t Tag = uint16_t(Le(qsizetype(Ifd + 2 + I * 12), 2));
    if (std::none_of(Added.begin(), Added.end(), [Tag](const auto &A) { return std::get<0>(A) == Tag; }))
      Entries.push_back(Jxr.mid(qsizetype(Ifd + 2 + I * 12), 12));
  }
  QByteArray File = Jxr;
  for (const auto &[Tag, Type, Value] : Added) {
    TBytes E;
    E.Le(Tag, 2).Le(Type, 2).Le(uint64_t(Value.size()), 4);
    if (Value.size() <= 4) {
      E.Raw(Value + QByteArray(4 - Value.size(), '\0'));
    } else {
      if (File.size() % 2) File.append('\0');
      E.Le(uint64_t(File.size()), 4);
      File.append(Value);
    }
    Entries.push_back(E.B);
  }
  std::sort(Entries.begin(), Entries.end(), [](const QByteArray &A, const QByteArray &B) {
    return (uint8_t(A[0]) | uint8_t(A[1]) << 8) < (uint8_t(B[0]) | uint8_t(B[1]) << 8);
  });
  if (File.size() % 2) File.append('\0');
  const uint32_t At = uint32_t(File.size());
  TBytes D;
  D.Le(Entries.size(), 2);
  for (const QByteArray &E : Entries) D.Raw(E);
  D.Le(0, 4);
  File.append(D.B);
  for (int I = 0; I < 4; ++I) File[4 + I] = char(At >> (8 * I));
  return File;
}
} // namespace

// The container's spatial transform turns the picture upright, as the orientation of JPEG and
// TIFF does: flips first, a quarter turn clockwise as named.
TEST(JpegXrFiles, TheContainersTransformTurnsThePictureUpright) {
  const QByteArray Jxr = QuadrantJxr();
  if (Jxr.isEmpty()) GTEST_SKIP() << "JxrEncApp is not installed";
  struct TCase {
    int Transform;
    QSize Size;
    QPoint Red, Green, Blue; // where the middles of the blocks land
  };
  const TCase Cases[] = {
      {0, {16, 8}, {1, 1}, {14, 1}, {1, 6}},  {1, {16, 8}, {1, 6}, {14, 6}, {1, 1}},
      {2, {16, 8}, {14, 1}, {1, 1}, {14, 6}}, {3, {16, 8}, {14, 6}, {1, 6}, {14, 1}},
      {4, {8, 16}, {6, 1}, {6, 14}, {1, 1}},  {7, {8, 16}, {1, 14}, {1, 1}, {6, 14}},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Transform);
    const QByteArray File = WithContainerEntries(Jxr, {{0xBC02, 1, QByteArray(1, char(C.Transform))}});
    TBitmap32 B;
    ASSERT_EQ(Decode(File, B), QString());
    ASSERT_EQ(QSize(B.Width(), B.Height()), C.Size);
    EXPECT_TRUE(Near(B.Pixel(C.Red.x(), C.Red.y()), 255, 0, 0));
    EXPECT_TRUE(Near(B.Pixel(C.Green.x(), C.Green.y()), 0, 255, 0));
    EXPECT_TRUE(Near(B.Pixel(C.Blue.x(), C.Blue.y()), 0, 0, 255));
  }
  // The turns combined with a flip are the transpositions.
  for (const auto &[Transform, Exif] : {std::pair{5, 7}, std::pair{6, 5}}) {
    TBitmap32 B, Plain;
    ASSERT_EQ(Decode(WithContainerEntries(Jxr, {{0xBC02, 1, QByteArray(1, char(Transform))}}), B), QString());
    ASSERT_EQ(Decode(Jxr, Plain), QString());
    ApplyOrientation(Plain, Exif);
    ASSERT_EQ(QSize(B.Width(), B.Height()), QSize(Plain.Width(), Plain.Height()));
    for (const QPoint P : {QPoint(1, 1), QPoint(6, 1), QPoint(1, 14), QPoint(6, 14)})
      EXPECT_TRUE(Near(B.Pixel(P.x(), P.y()), Plain.Pixel(P.x(), P.y()).R(), Plain.Pixel(P.x(), P.y()).G(),
                       Plain.Pixel(P.x(), P.y()).B()))
          << Transform << " at " << P.x() << "," << P.y();
  }
}

// The ICC profile of the container reaches the colour conversion through the decoder's TIFF.
TEST(JpegXrFiles, TheContainersProfileConvertsTheColours) {
  const QByteArray Jxr = QuadrantJxr();
  if (Jxr.isEmpty()) GTEST_SKIP() << "JxrEncApp is not installed";
  TFinally Restore([] { SetPictureColorManagement(false); });
  SetPictureColorManagement(true);
  const QByteArray Profiled = WithContainerEntries(Jxr, {{0x8773, 7, SwapRedGreenProfile("Swap red and green")}});
  TBitmap32 B;
  ASSERT_EQ(Decode(Profiled, B), QString());
  EXPECT_LT(B.Pixel(1, 1).R(), 80);
  EXPECT_GT(B.Pixel(1, 1).G(), 200);
  ASSERT_EQ(Decode(Jxr, B), QString());
  EXPECT_TRUE(Near(B.Pixel(1, 1), 255, 0, 0));
}

namespace {
// ---- PSD

// A Photoshop file of the mode and depth with raw channels (each a plane of W x H samples,
// 8-bit ones given, deeper ones the same values in their high byte) and image resources.
QByteArray PsdFile(int Mode, int Depth, int W, int H, const std::vector<QByteArray> &Channels, const QByteArray &Resources = {}) {
  TBytes P;
  P.Raw(QByteArray("8BPS", 4)).Be(1, 2).Be(0, 6).Be(Channels.size(), 2).Be(uint64_t(H), 4).Be(uint64_t(W), 4);
  P.Be(uint64_t(Depth), 2).Be(uint64_t(Mode), 2).Be(0, 4).Be(uint64_t(Resources.size()), 4).Raw(Resources).Be(0, 4).Be(0, 2);
  for (const QByteArray &C : Channels)
    for (char V : C) P.Be(uint64_t(uint8_t(V)) << (Depth - 8), Depth / 8);
  return P.B;
}

QByteArray Resource(int Id, const QByteArray &Data) {
  TBytes R;
  R.Raw(QByteArray("8BIM", 4)).Be(uint64_t(Id), 2).Be(0, 2).Be(uint64_t(Data.size()), 4).Raw(Data);
  if (Data.size() % 2) R.Be(0, 1);
  return R.B;
}

// EXIF data as Photoshop stores it (a TIFF structure, no "Exif" prefix) holding the orientation.
QByteArray ExifOrientation(int Orientation) {
  TBytes T;
  T.Raw(QByteArray("MM\0*", 4)).Be(8, 4).Be(1, 2).Be(0x0112, 2).Be(3, 2).Be(1, 4).Be(uint64_t(Orientation), 2).Be(0, 2).Be(0, 4);
  return T.B;
}

// A 3 x 2 plane: Corner at (0, 0), 20 elsewhere.
QByteArray Plane(char Corner) {
  QByteArray P(6, char(20));
  P[0] = Corner;
  return P;
}
} // namespace

// The orientation a PSD's EXIF or XMP data records turns it upright, in the pictures
// ImageMagick reads and in those read here.
TEST(PsdFiles, TheRecordedOrientationTurnsThePictureUpright) {
  const QByteArray Xmp = "<x:xmpmeta><rdf:Description tiff:Orientation=\"3\"/></x:xmpmeta>";
  struct TCase {
    const char *Name;
    QByteArray File;
    QSize Size;
    QPoint Corner;
  };
  const std::vector<QByteArray> Rgb = {Plane(char(250)), Plane(20), Plane(20)};
  const TCase Cases[] = {
      {"rgb, none", PsdFile(3, 8, 3, 2, Rgb), {3, 2}, {0, 0}},
      {"rgb, exif 6", PsdFile(3, 8, 3, 2, Rgb, Resource(1058, ExifOrientation(6))), {2, 3}, {1, 0}},
      {"rgb, exif 2", PsdFile(3, 8, 3, 2, Rgb, Resource(1058, ExifOrientation(2))), {3, 2}, {2, 0}},
      {"rgb, xmp 3", PsdFile(3, 8, 3, 2, Rgb, Resource(1060, Xmp)), {3, 2}, {2, 1}},
      {"rgb, exif before xmp", PsdFile(3, 8, 3, 2, Rgb, Resource(1058, ExifOrientation(8)) + Resource(1060, Xmp)), {2, 3}, {0, 2}},
      {"multichannel, exif 8", PsdFile(7, 8, 3, 2, {Plane(char(250))}, Resource(1058, ExifOrientation(8))), {2, 3}, {0, 2}},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    QByteArray Copy = C.File;
    QBuffer Buffer(&Copy);
    Buffer.open(QIODevice::ReadOnly);
    std::unique_ptr<TPictureReader> Reader;
    try {
      Reader = TPictureReader::Open(&Buffer);
    } catch (const EPictureError &E) {
      FAIL() << E.Message().toStdString();
    }
    EXPECT_EQ(QSize(Reader->Info().Width, Reader->Info().Height), C.Size);
    TBitmap32 B;
    Reader->Read(B);
    ASSERT_EQ(QSize(B.Width(), B.Height()), C.Size);
    for (int Y = 0; Y < B.Height(); ++Y)
      for (int X = 0; X < B.Width(); ++X)
        EXPECT_EQ(B.Pixel(X, Y).R(), QPoint(X, Y) == C.Corner ? 250 : 20) << X << "," << Y;
  }
}

// Multichannel files of one or two channels, which ImageMagick refuses, are read as grey (and
// alpha) when 8-bit; deeper ones are refused as a kind not supported, not as damage.
TEST(PsdFiles, MultichannelFilesOfFewChannelsAreReadOrSaidUnsupported) {
  const QByteArray Grey = QByteArray::fromRawData("\x00\x40\x80\xC0\xE0\xFF", 6);
  const QByteArray Alpha = QByteArray::fromRawData("\xFF\xFF\x80\x80\x00\x00", 6);
  TBitmap32 B;
  ASSERT_EQ(Decode(PsdFile(7, 8, 3, 2, {Grey}), B), QString());
  ASSERT_EQ(QSize(B.Width(), B.Height()), QSize(3, 2));
  for (int I = 0; I < 6; ++I) {
    EXPECT_TRUE(Near(B.Pixel(I % 3, I / 3), uint8_t(Grey[I]), uint8_t(Grey[I]), uint8_t(Grey[I]), 0)) << I;
    EXPECT_EQ(B.Pixel(I % 3, I / 3).A(), 255);
  }
  ASSERT_EQ(Decode(PsdFile(7, 8, 3, 2, {Grey, Alpha}), B), QString());
  for (int I = 0; I < 6; ++I) {
    EXPECT_EQ(B.Pixel(I % 3, I / 3).G(), uint8_t(Grey[I])) << I;
    EXPECT_EQ(B.Pixel(I % 3, I / 3).A(), uint8_t(Alpha[I])) << I;
  }
  EXPECT_EQ(DecodeError(PsdFile(7, 16, 3, 2, {Grey})), QStringLiteral("This kind of PSD picture is not supported"));
  EXPECT_EQ(DecodeError(PsdFile(7, 16, 3, 2, {Grey, Alpha})), QStringLiteral("This kind of PSD picture is not supported"));
  // Cut short, an 8-bit one is damage.
  EXPECT_EQ(DecodeError(PsdFile(7, 8, 3, 2, {Grey, Alpha}).chopped(4)), PictureMessages::Corrupted());
}
