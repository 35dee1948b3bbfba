// Valid picture files of kinds other readers show right and refuse with a true message: DICOM
// written with DCMTK, TIFF written with libtiff, PSD bytes made by hand and JPEG XR made by
// jxrlib's encoder with a container of our own.
#include "platform/core/finally.h"
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/colormanagement.h"
#include "platform/imaging/jp2codec.h"
#include "platform/imaging/jpegcodec.h"
#include "platform/imaging/orientation.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/picturereader.h"
#include "tests/childprocess.h"
#include "tests/platform/picturedecode.h"
#include "tests/platform/swapprofile.h"
#include "tests/platform/testbytes.h"
#include "tests/platform/tifffields.h"

#include <QBuffer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcrlerp.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrplol.h>
#include <dcmtk/dcmjpeg/djrploss.h>
#include <dcmtk/dcmjpls/djencode.h>
#include <dcmtk/dcmjpls/djrparam.h>

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// Decodes Bytes into Out; the error message, empty on success.
QString Decode(const QByteArray &Bytes, TBitmap32 &Out) { return DecodeInto(Bytes, Out); }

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

// MONOCHROME1 shows its lowest value white however the pixels are compressed (a decoding
// codec relabels them MONOCHROME2); MONOCHROME2 shows it black.
TEST(DicomFiles, MonochromeOneShowsItsLowestValueWhiteThroughEveryCompression) {
  static const bool Registered = [] {
    DJEncoderRegistration::registerCodecs();
    DJLSEncoderRegistration::registerCodecs();
    DcmRLEEncoderRegistration::registerCodecs();
    return true;
  }();
  ASSERT_TRUE(Registered);
  const DJ_RPLossless Lossless;
  const DJ_RPLossy Lossy(95);
  const DcmRLERepresentationParameter Rle;
  const DJLSRepresentationParameter JpegLs;
  // The ramp as a JPEG 2000 frame, which the toolkit has no codec for: the program's own
  // reader decodes it.
  TBitmap32 Ramp(16, 8);
  for (int Y = 0; Y < 8; ++Y)
    for (int X = 0; X < 16; ++X) Ramp.Pixel(X, Y) = TColor32::FromChannels(uint8_t(X * 17), uint8_t(X * 17), uint8_t(X * 17));
  QByteArray Jp2;
  QBuffer Out(&Jp2);
  Out.open(QIODevice::WriteOnly);
  WriteJp2(&Out, Ramp, false);
  struct TCase {
    const char *Name;
    E_TransferSyntax Syntax;
    const DcmRepresentationParameter *Parameters;
    QByteArray Frame; // written encapsulated as it is
  };
  const TCase Cases[] = {{"uncompressed", EXS_LittleEndianExplicit, nullptr, {}},
                         {"RLE", EXS_RLELossless, &Rle, {}},
                         {"JPEG lossless", EXS_JPEGProcess14SV1, &Lossless, {}},
                         {"JPEG baseline", EXS_JPEGProcess1, &Lossy, {}},
                         {"JPEG-LS lossless", EXS_JPEGLSLossless, &JpegLs, {}},
                         {"JPEG 2000", EXS_JPEG2000LosslessOnly, nullptr, Jp2.mid(Jp2.indexOf("jp2c") + 4)}};
  for (const TCase &C : Cases)
    for (const char *Photometric : {"MONOCHROME1", "MONOCHROME2"}) {
      SCOPED_TRACE(testing::Message() << C.Name << ", " << Photometric);
      const QByteArray File = DicomFile(
          [&](DcmDataset &D) {
            PictureElements(D, 16, 8, 1, 8, Photometric);
            if (!C.Frame.isEmpty()) return EncapsulatedPixels(D, C.Syntax, C.Frame);
            std::vector<Uint8> Values(16 * 8);
            for (size_t I = 0; I < Values.size(); ++I) Values[I] = Uint8((I % 16) * 17);
            D.putAndInsertUint8Array(DCM_PixelData, Values.data(), Values.size());
            if (C.Parameters) {
              ASSERT_TRUE(D.chooseRepresentation(C.Syntax, C.Parameters).good());
            }
          },
          C.Syntax);
      ASSERT_TRUE(File.contains(Photometric));
      TBitmap32 B;
      ASSERT_EQ(Decode(File, B), QString());
      ASSERT_EQ(B.Width(), 16);
      const bool LowestWhite = std::strcmp(Photometric, "MONOCHROME1") == 0;
      EXPECT_NEAR(B.Pixel(0, 4).R(), LowestWhite ? 255 : 0, 6);
      EXPECT_NEAR(B.Pixel(15, 4).R(), LowestWhite ? 0 : 255, 6);
      EXPECT_NEAR(B.Pixel(8, 4).R(), LowestWhite ? 255 - 136 : 136, 10);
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
// A TIFF written by libtiff: Write sets its fields and writes its data.
QByteArray TiffFile(const std::function<void(TIFF *)> &Write) {
  QTemporaryDir Folder;
  const QString Name = Folder.filePath(QStringLiteral("picture.tif"));
  TIFF *Out = TIFFOpen(QFile::encodeName(Name).constData(), "w");
  Write(Out);
  TIFFClose(Out);
  return FileBytes(Name);
}

// The fields of a picture in one strip.
void TiffFields(TIFF *T, uint32_t W, uint32_t H, uint16_t Bits, uint16_t Samples, uint16_t Photometric,
                uint16_t Format = SAMPLEFORMAT_UINT) {
  SetTiffFields(T, W, H, Bits, Samples, Photometric);
  TIFFSetField(T, TIFFTAG_SAMPLEFORMAT, Format);
  TIFFSetField(T, TIFFTAG_ROWSPERSTRIP, H);
}

// The TIFF with its first directory entry of tag From renamed To (the entry's value kept).
QByteArray RenamedTag(QByteArray Tiff, uint16_t From, uint16_t To) {
  auto Le = [&](qsizetype At, int N) {
    uint32_t V = 0;
    for (int I = N - 1; I >= 0; --I) V = V << 8 | uint8_t(Tiff[At + I]);
    return V;
  };
  const uint32_t Ifd = Le(4, 4);
  for (uint32_t I = 0; I < Le(Ifd, 2); ++I)
    if (Le(Ifd + 2 + I * 12, 2) == From) {
      Tiff[Ifd + 2 + I * 12] = char(To & 0xFF), Tiff[Ifd + 3 + I * 12] = char(To >> 8);
      break;
    }
  return Tiff;
}
} // namespace

// CIELab is converted from the file's white point, D50 where the file names none: the sRGB
// primaries as CIELab of each white come out as those primaries, white as white.
TEST(TiffFiles, LabPicturesFollowTheirWhitePoint) {
  struct TCase {
    const char *Name;
    const float *White; // nullptr: no WhitePoint tag
    double Lab[3][3];   // white, red, blue
  };
  static const float D65[2] = {0.3127f, 0.3290f}, D50[2] = {0.3457f, 0.3585f};
  const double OfD50[3][3] = {{100, 0, 0}, {54.29, 80.80, 69.89}, {29.57, 68.30, -112.03}};
  const double OfD65[3][3] = {{100, 0, 0}, {53.24, 80.09, 67.20}, {32.30, 79.19, -107.86}};
  const TCase Cases[] = {{"no white point", nullptr, {}}, {"D50", D50, {}}, {"D65", D65, {}}};
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    const auto &Lab = C.White == D65 ? OfD65 : OfD50;
    const QByteArray File = TiffFile([&](TIFF *T) {
      TiffFields(T, 3, 1, 16, 3, PHOTOMETRIC_CIELAB);
      if (C.White) TIFFSetField(T, TIFFTAG_WHITEPOINT, C.White);
      uint16_t Row[9];
      for (int X = 0; X < 3; ++X) {
        Row[X * 3] = uint16_t(std::lround(Lab[X][0] * 65535 / 100));
        Row[X * 3 + 1] = uint16_t(int16_t(std::lround(Lab[X][1] * 256)));
        Row[X * 3 + 2] = uint16_t(int16_t(std::lround(Lab[X][2] * 256)));
      }
      TIFFWriteScanline(T, Row, 0, 0);
    });
    TBitmap32 B;
    ASSERT_EQ(Decode(File, B), QString());
    ASSERT_EQ(B.Width(), 3);
    EXPECT_TRUE(Near(B.Pixel(0, 0), 255, 255, 255, 1));
    EXPECT_TRUE(Near(B.Pixel(1, 0), 255, 0, 0, 4)) << int(B.Pixel(1, 0).R()) << " " << int(B.Pixel(1, 0).G()) << " " << int(B.Pixel(1, 0).B());
    EXPECT_TRUE(Near(B.Pixel(2, 0), 0, 0, 255, 4)) << int(B.Pixel(2, 0).R()) << " " << int(B.Pixel(2, 0).G()) << " " << int(B.Pixel(2, 0).B());
  }
}

// Samples read as other readers show them: the alpha of floating-point samples is a share of
// 0..1 however their colours are spread, and a fax without a photometric tag is white on zero.
TEST(TiffFiles, FloatAlphaAndUntaggedFaxesAreShownAsStored) {
  for (const float Alpha : {1.0f, 0.5f}) {
    SCOPED_TRACE(Alpha);
    const QByteArray File = TiffFile([&](TIFF *T) {
      TiffFields(T, 2, 1, 32, 4, PHOTOMETRIC_RGB, SAMPLEFORMAT_IEEEFP);
      const uint16_t Kind = EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(T, TIFFTAG_EXTRASAMPLES, 1, &Kind);
      // Colours from -1 to 3, outside 0..1: spread from black to white.
      float Row[8] = {-1, 1, 3, Alpha, 3, 1, -1, Alpha};
      TIFFWriteScanline(T, Row, 0, 0);
    });
    TBitmap32 B;
    ASSERT_EQ(Decode(File, B), QString());
    EXPECT_EQ(B.Pixel(0, 0).A(), Alpha == 1 ? 255 : 128);
    EXPECT_TRUE(Near(B.Pixel(0, 0), 0, 128, 255, 1));
    EXPECT_TRUE(Near(B.Pixel(1, 0), 255, 128, 0, 1));
  }

  // A G4 fax of a black left half, its photometric tag renamed away.
  const QByteArray Fax = TiffFile([](TIFF *T) {
    TiffFields(T, 16, 4, 1, 1, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(T, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    for (uint32_t Y = 0; Y < 4; ++Y) {
      uint8_t Row[2] = {0xFF, 0x00};
      TIFFWriteScanline(T, Row, Y, 0);
    }
  });
  for (const auto &[Name, File] : {std::pair{"tagged", Fax}, std::pair{"untagged", RenamedTag(Fax, 262, 263)}}) {
    SCOPED_TRACE(Name);
    TBitmap32 B;
    ASSERT_EQ(Decode(File, B), QString());
    EXPECT_TRUE(Near(B.Pixel(2, 2), 0, 0, 0, 0));
    EXPECT_TRUE(Near(B.Pixel(12, 2), 255, 255, 255, 0));
  }
}

namespace {
// Bits of a fax picture (a set bit black), lines of Stride bytes.
struct TFaxPicture {
  uint32_t Width, Height;
  std::vector<uint8_t> Bits;
  size_t Stride() const { return (Width + 7) / 8; }
};

// Lines of every run length a G3 code has: one-pixel checkerboards (the most runs a line can
// hold), runs of 1 to 70 pixels, and long runs of every make-up code of either colour.
TFaxPicture FaxRuns() {
  TFaxPicture P{2592, 0, {}};
  std::vector<std::vector<uint32_t>> Lines; // run lengths, white first
  std::vector<uint32_t> Checker(2593, 1);
  Checker[0] = 0;
  Lines.push_back(Checker);
  Lines.push_back(std::vector<uint32_t>(2592, 1));
  for (uint32_t First : {0u, 1u}) {
    std::vector<uint32_t> Runs = {First};
    for (uint32_t N = 1, Sum = 0; Sum + N <= 2592; Sum += N, ++N) Runs.push_back(N);
    Lines.push_back(Runs);
  }
  for (uint32_t M = 1; M < 40; ++M) {
    Lines.push_back({64 * M + M, 2592 - 64 * M - M});
    Lines.push_back({0, 64 * M + M, 2592 - 64 * M - M});
  }
  P.Height = uint32_t(Lines.size());
  P.Bits.assign(P.Stride() * P.Height, 0);
  for (uint32_t Y = 0; Y < P.Height; ++Y) {
    uint32_t X = 0;
    for (size_t K = 0; K < Lines[Y].size(); ++K)
      for (uint32_t I = 0; I < Lines[Y][K] && X < P.Width; ++I, ++X)
        if (K % 2) P.Bits[Y * P.Stride() + X / 8] |= uint8_t(0x80 >> (X % 8));
  }
  return P;
}

QByteArray FaxTiff(const TFaxPicture &P, uint16_t Compression) {
  return TiffFile([&](TIFF *T) {
    TiffFields(T, P.Width, P.Height, 1, 1, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(T, TIFFTAG_COMPRESSION, Compression);
    TIFFSetField(T, TIFFTAG_ROWSPERSTRIP, 16u);
    for (uint32_t Y = 0; Y < P.Height; ++Y) TIFFWriteScanline(T, const_cast<uint8_t *>(&P.Bits[Y * P.Stride()]), Y, 0);
  });
}

// The one-dimensional G3 fax with its end-of-line codes taken out of every strip (and the
// first strip cut to half its bytes when asked).
QByteArray WithoutEndOfLines(const QByteArray &G3, bool CutFirstStrip = false) {
  QTemporaryDir Folder;
  const QString Name = Folder.filePath(QStringLiteral("g3.tif"));
  QFile File(Name);
  EXPECT_TRUE(File.open(QIODevice::WriteOnly) && File.write(G3) == G3.size());
  File.close();
  TIFF *In = TIFFOpen(QFile::encodeName(Name).constData(), "r");
  TFinally Close([In] { TIFFClose(In); });
  std::vector<std::vector<uint8_t>> Strips;
  for (tstrile_t S = 0; S < TIFFNumberOfStrips(In); ++S) {
    std::vector<uint8_t> Raw(size_t(TIFFRawStripSize(In, S)));
    TIFFReadRawStrip(In, S, Raw.data(), tmsize_t(Raw.size()));
    std::vector<uint8_t> Kept;
    size_t Zeros = 0, Count = 0;
    auto Push = [&](int Bit) {
      if (Count % 8 == 0) Kept.push_back(0);
      if (Bit) Kept.back() |= uint8_t(0x80 >> (Count % 8));
      ++Count;
    };
    for (size_t I = 0; I < Raw.size() * 8; ++I) {
      const int Bit = (Raw[I / 8] >> (7 - I % 8)) & 1;
      if (Bit == 0) {
        ++Zeros;
        continue;
      }
      // An end-of-line code is eleven zeros and a one; zeros before it end the line's last code.
      const size_t Kept = Zeros < 11 ? Zeros : Zeros - 11;
      for (size_t K = 0; K < Kept; ++K) Push(0);
      if (Zeros < 11) Push(1);
      Zeros = 0;
    }
    if (CutFirstStrip && S == 0) Kept.resize(Kept.size() / 2);
    Strips.push_back(Kept);
  }
  uint32_t W = 0, H = 0;
  TIFFGetField(In, TIFFTAG_IMAGEWIDTH, &W);
  TIFFGetField(In, TIFFTAG_IMAGELENGTH, &H);
  return TiffFile([&](TIFF *T) {
    TiffFields(T, W, H, 1, 1, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(T, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(T, TIFFTAG_ROWSPERSTRIP, 16u);
    for (size_t S = 0; S < Strips.size(); ++S) TIFFWriteRawStrip(T, tstrile_t(S), Strips[S].data(), tmsize_t(Strips[S].size()));
  });
}
} // namespace

// Valid files of an unusual layout read as their plain twins do: G3 faxes without end-of-line
// codes or with lines of the most runs, a CMYK TIFF whose EXIF directory is damaged, a PPM
// whose comment follows its magic number and a JPEG with stray bytes after its start marker.
// Damaged ones are still refused as damaged.
TEST(ValidFiles, UnusualLayoutsReadAsTheirPlainTwins) {
  const TFaxPicture Runs = FaxRuns();
  const QByteArray G3 = FaxTiff(Runs, COMPRESSION_CCITTFAX3), NoEol = WithoutEndOfLines(G3);
  const QByteArray Plain = FaxTiff(Runs, COMPRESSION_NONE);

  auto Cmyk = [](bool DamagedExif) {
    return TiffFile([&](TIFF *T) {
      TiffFields(T, 8, 2, 8, 4, PHOTOMETRIC_SEPARATED);
      if (DamagedExif) TIFFSetField(T, TIFFTAG_EXIFIFD, uint64_t(8));
      uint8_t Rows[2][32];
      for (int X = 0; X < 8; ++X)
        for (int Y = 0; Y < 2; ++Y) {
          const uint8_t Ink[4] = {uint8_t(X * 30), uint8_t(Y * 200), 40, uint8_t(X * 10)};
          std::memcpy(&Rows[Y][X * 4], Ink, 4);
        }
      std::memset(Rows[0], 0xFF, 4); // a first pixel the damaged directory's count is read from
      for (uint32_t Y = 0; Y < 2; ++Y) TIFFWriteScanline(T, Rows[Y], Y, 0);
    });
  };

  const QByteArray Ppm = QByteArray("P6\n2 1\n255\n") + QByteArray("\x10\x20\x30\xF0\xE0\xD0", 6);
  QByteArray Jpeg;
  QBuffer Out(&Jpeg);
  Out.open(QIODevice::WriteOnly);
  WriteJpeg(&Out, Bars(32, 16), TJpegWriteSettings{90, TJpegSubsampling::jss444, false});
  QByteArray Stray(256, '\0');
  for (int I = 0; I < 256; ++I) Stray[I] = char(I);

  struct TCase {
    const char *Name;
    QByteArray File, Twin;
  };
  const TCase Cases[] = {
      {"G3 with end-of-line codes", G3, Plain},
      {"G3 without end-of-line codes", NoEol, Plain},
      {"CMYK with a damaged EXIF directory", Cmyk(true), Cmyk(false)},
      {"PPM with a comment after its magic number", QByteArray("P6#a comment\n2 1\n255\n") + Ppm.right(6), Ppm},
      {"JPEG with stray bytes after its start marker", Jpeg.left(2) + Stray + Jpeg.mid(2), Jpeg},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    TBitmap32 B, Want;
    ASSERT_EQ(Decode(C.Twin, Want), QString());
    EXPECT_EQ(Decode(C.File, B), QString());
    if (QSize(B.Width(), B.Height()) != QSize(Want.Width(), Want.Height())) {
      ADD_FAILURE() << "decoded at " << B.Width() << " x " << B.Height();
      continue;
    }
    size_t Differing = 0;
    for (size_t I = 0; I < B.CellCount(); ++I) Differing += B.Bits()[I].ARGB != Want.Bits()[I].ARGB;
    EXPECT_EQ(Differing, 0u);
  }
  // A strip cut short is damage.
  EXPECT_EQ(DecodeError(WithoutEndOfLines(G3, true)), PictureMessages::Corrupted());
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

// Multichannel files of one or two channels, which ImageMagick refuses, are read when 8-bit:
// each channel an ink printed on white (stored inverted, 255 no ink) in its display colour;
// without one, a single ink is black, two are cyan and magenta. None is transparency. Deeper
// ones are refused as a kind not supported, not as damage.
TEST(PsdFiles, MultichannelFilesOfFewChannelsAreReadOrSaidUnsupported) {
  const QByteArray Grey = QByteArray::fromRawData("\x00\x40\x80\xC0\xE0\xFF", 6);
  const QByteArray Alpha = QByteArray::fromRawData("\xFF\xFF\x80\x80\x00\x00", 6);
  // Display information: ink 1 black in RGB, ink 2 the sRGB red as CIELab against D65.
  TBytes Inks;
  Inks.Be(1, 4).Be(0, 2).Be(0, 8).Be(100, 2).Be(2, 1);
  Inks.Be(7, 2).Be(5324, 2).Be(uint16_t(8009), 2).Be(uint16_t(6720), 2).Be(0, 2).Be(100, 2).Be(2, 1);
  struct TCase {
    const char *Name;
    QByteArray File;
    std::function<TColor32(int, int)> Want; // of the two stored samples
  };
  auto Level = [](int V) { return TColor32::FromChannels(uint8_t(V), uint8_t(V), uint8_t(V)); };
  const TCase Cases[] = {
      {"one ink", PsdFile(7, 8, 3, 2, {Grey}), [&](int A, int) { return Level(A); }},
      {"two inks", PsdFile(7, 8, 3, 2, {Grey, Alpha}),
       [](int A, int C) { return TColor32::FromChannels(uint8_t(A), uint8_t(C), 255); }},
      {"two inks of display colours", PsdFile(7, 8, 3, 2, {Grey, Alpha}, Resource(1077, Inks.B)),
       [](int A, int C) { return TColor32::FromChannels(uint8_t(A), uint8_t(A * C / 255), uint8_t(A * C / 255)); }},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    TBitmap32 B;
    ASSERT_EQ(Decode(C.File, B), QString());
    ASSERT_EQ(QSize(B.Width(), B.Height()), QSize(3, 2));
    for (int I = 0; I < 6; ++I) {
      const TColor32 Want = C.Want(uint8_t(Grey[I]), uint8_t(Alpha[I])), Got = B.Pixel(I % 3, I / 3);
      EXPECT_TRUE(Near(Got, Want.R(), Want.G(), Want.B(), 2))
          << I << ": " << int(Got.R()) << " " << int(Got.G()) << " " << int(Got.B());
      EXPECT_EQ(Got.A(), 255) << I;
    }
  }
  EXPECT_EQ(DecodeError(PsdFile(7, 16, 3, 2, {Grey})), QStringLiteral("This kind of PSD picture is not supported"));
  EXPECT_EQ(DecodeError(PsdFile(7, 16, 3, 2, {Grey, Alpha})), QStringLiteral("This kind of PSD picture is not supported"));
  // Cut short, an 8-bit one is damage.
  EXPECT_EQ(DecodeError(PsdFile(7, 8, 3, 2, {Grey, Alpha}).chopped(4)), PictureMessages::Corrupted());
}
