// The CMYK export: our conversion and writers against Little CMS's own converters given the
// same pixels and options, the Adobe marker and the embedded profile, the 600 dpi render of an
// A4 page, and the dialog's refusals and failures.

#include "output/cmykconvert.h"
#include "output/exportcmyk.h"
#include "output/iccprofiles.h"
#include "platform/imaging/jpegcodec.h"
#include "tests/output/outputtestkit.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>

#include <cstdio>
#include <jpeglib.h>
#include <tiffio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const auto *const Environment = ::testing::AddGlobalTestEnvironment(new TOutputEnvironment);

const QString CmykProfile = QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc");

// A CMYK JPEG decoded as stored (4 bytes per pixel), with its markers' presence.
struct TDecoded {
  int Width = 0, Height = 0;
  QByteArray Pixels;
  bool Adobe = false, Icc = false;
  int DensityUnit = -1, XDensity = 0, YDensity = 0; // of the JFIF marker; -1 without one
};

TDecoded DecodeCmykJpeg(const QString &Path) {
  TDecoded d;
  QFile f(Path);
  if (!f.open(QIODevice::ReadOnly)) return d;
  const QByteArray bytes = f.readAll();
  jpeg_decompress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()), (unsigned long)bytes.size());
  jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  d.Adobe = info.saw_Adobe_marker;
  if (info.saw_JFIF_marker) d.DensityUnit = info.density_unit, d.XDensity = info.X_density, d.YDensity = info.Y_density;
  JOCTET *icc = nullptr;
  unsigned int iccLength = 0;
  d.Icc = jpeg_read_icc_profile(&info, &icc, &iccLength);
  free(icc);
  info.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&info);
  d.Width = int(info.output_width), d.Height = int(info.output_height);
  d.Pixels.resize(qsizetype(d.Width) * d.Height * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(d.Pixels.data() + size_t(info.output_scanline) * d.Width * 4);
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return d;
}

QByteArray ReadTiff(const QString &Path, int &Width, int &Height, uint16_t &Photometric, uint16_t &Compression,
                    bool &Icc, float *Dpi = nullptr) {
  TIFF *t = TIFFOpen(QFile::encodeName(Path).constData(), "r");
  if (!t) return QByteArray();
  uint32_t w = 0, h = 0, n = 0;
  void *profile = nullptr;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(t, TIFFTAG_PHOTOMETRIC, &Photometric);
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &Compression);
  Icc = TIFFGetField(t, TIFFTAG_ICCPROFILE, &n, &profile) == 1 && n > 0;
  if (Dpi) {
    uint16_t unit = 0;
    float x = 0, y = 0;
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    *Dpi = TIFFGetField(t, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(t, TIFFTAG_YRESOLUTION, &y) && x == y &&
                   unit == RESUNIT_INCH
               ? x
               : 0;
  }
  Width = int(w), Height = int(h);
  QByteArray out(qsizetype(w) * h * 4, 0);
  for (uint32_t y = 0; y < h; ++y)
    TIFFReadScanline(t, out.data() + size_t(y) * w * 4, y, 0);
  TIFFClose(t);
  return out;
}

int FileMode(const QString &Path) {
  struct stat st;
  return ::stat(QFile::encodeName(Path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Colourful pixels: gradients in every channel.
TBitmap32 Pattern(int W, int H) {
  TBitmap32 b(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      b.Pixel(x, y) = TColor32((0xFFu << 24) | (uint32_t(x * 255 / (W - 1)) << 16) | (uint32_t(y * 255 / (H - 1)) << 8) |
                               uint32_t((x * y) % 256));
  return b;
}

class CmykExportTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!QFileInfo::exists(CmykProfile)) GTEST_SKIP() << "libgs-common missing";
    ASSERT_TRUE(TIccProfileCatalog::WriteBuiltinSrgb(Dir.filePath(QStringLiteral("srgb.icc")),
                                                     TIccProfileCatalog::SrgbDescription()));
    Srgb = Dir.filePath(QStringLiteral("srgb.icc"));
  }
  QTemporaryDir Dir;
  QString Srgb;
  QString File(const char *Name) { return Dir.filePath(QString::fromLatin1(Name)); }
};

TEST_F(CmykExportTest, JpegMatchesJpgiccAndCarriesTheAdobeMarkerAndTheProfileOnlyWhenAsked) {
  ASSERT_FALSE(FindTool("jpgicc").isEmpty()) << "liblcms2-utils missing";
  // jpgicc reads a JPEG: both sides take the pixels decoded from the same file.
  {
    QFile in(File("in.jpg"));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    TJpegWriteSettings s;
    s.Quality = 100, s.Subsampling = TJpegSubsampling::jss444;
    WriteJpeg(&in, Pattern(96, 64), s);
  }
  TBitmap32 rgb;
  {
    QFile in(File("in.jpg"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    TJpegReader(&in).Read(rgb);
  }
  RunTool(FindTool("jpgicc"), {QStringLiteral("-c"), QStringLiteral("0"), QStringLiteral("-t"), QStringLiteral("0"),
                               QStringLiteral("-q"), QStringLiteral("100"), QStringLiteral("-i"), Srgb,
                               QStringLiteral("-o"), CmykProfile, File("in.jpg"), File("ref.jpg")});
  TCmykConversion c{Srgb, CmykProfile, 0, false, true};
  const QByteArray pixels = ConvertToCmyk(rgb, c);
  TCmykPicture picture{&pixels, rgb.Width(), rgb.Height(), 300, {}};
  const mode_t mask = ::umask(027);
  WriteCmykJpeg(File("ours.jpg"), picture, 100);
  ::umask(mask);
  EXPECT_EQ(FileMode(File("ours.jpg")), 0640);
  const TDecoded ref = DecodeCmykJpeg(File("ref.jpg")), ours = DecodeCmykJpeg(File("ours.jpg"));
  // The resolution is recorded in the JFIF marker readers take it from.
  EXPECT_EQ(ours.DensityUnit, 1);
  EXPECT_EQ(ours.XDensity, 300);
  EXPECT_EQ(ours.YDensity, 300);
  ASSERT_EQ(ref.Pixels.size(), ours.Pixels.size());
  ASSERT_FALSE(ours.Pixels.isEmpty());
  EXPECT_TRUE(ours.Adobe);
  EXPECT_EQ(ours.Adobe, ref.Adobe);
  EXPECT_FALSE(ours.Icc);
  double sum = 0;
  for (qsizetype i = 0; i < ours.Pixels.size(); ++i)
    sum += std::abs(int(uchar(ours.Pixels[i])) - int(uchar(ref.Pixels[i])));
  EXPECT_LT(sum / double(ours.Pixels.size()), 1.5);

  QFile profile(CmykProfile);
  ASSERT_TRUE(profile.open(QIODevice::ReadOnly));
  picture.Profile = profile.readAll();
  WriteCmykJpeg(File("with.jpg"), picture, 100);
  EXPECT_TRUE(DecodeCmykJpeg(File("with.jpg")).Icc);
}

TEST_F(CmykExportTest, TiffMatchesTificcWithinOneLevel) {
  ASSERT_FALSE(FindTool("tificc").isEmpty()) << "liblcms2-utils missing";
  const TBitmap32 rgb = Pattern(80, 50);
  {
    TIFF *t = TIFFOpen(QFile::encodeName(File("in.tif")).constData(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 80u);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 50u);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    std::vector<uint8_t> row(80 * 3);
    for (int y = 0; y < 50; ++y) {
      for (int x = 0; x < 80; ++x) {
        const TColor32 p = rgb.Pixel(x, y);
        row[size_t(x) * 3] = p.R(), row[size_t(x) * 3 + 1] = p.G(), row[size_t(x) * 3 + 2] = p.B();
      }
      TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
    }
    TIFFClose(t);
  }
  RunTool(FindTool("tificc"), {QStringLiteral("-c"), QStringLiteral("0"), QStringLiteral("-t"), QStringLiteral("1"),
                               QStringLiteral("-b"), QStringLiteral("-i"), Srgb, QStringLiteral("-o"), CmykProfile,
                               File("in.tif"), File("ref.tif")});
  TCmykConversion c{Srgb, CmykProfile, 1, true, false};
  const QByteArray pixels = ConvertToCmyk(rgb, c);
  QFile profile(CmykProfile);
  ASSERT_TRUE(profile.open(QIODevice::ReadOnly));
  const mode_t mask = ::umask(027);
  WriteCmykTiff(File("ours.tif"), TCmykPicture{&pixels, 80, 50, 600, profile.readAll()});
  ::umask(mask);
  // Created as any saved file is, not as a private temporary.
  EXPECT_EQ(FileMode(File("ours.tif")), 0640);
  EXPECT_TRUE(QDir(Dir.path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".saving")).isEmpty());
  int w = 0, h = 0;
  uint16_t photometric = 0, compression = 0;
  bool icc = false;
  float dpi = 0;
  const QByteArray ref = ReadTiff(File("ref.tif"), w, h, photometric, compression, icc);
  const QByteArray ours = ReadTiff(File("ours.tif"), w, h, photometric, compression, icc, &dpi);
  EXPECT_EQ(dpi, 600);
  ASSERT_EQ(ours.size(), ref.size());
  ASSERT_EQ(ours.size(), 80 * 50 * 4);
  EXPECT_EQ(photometric, PHOTOMETRIC_SEPARATED);
  EXPECT_EQ(compression, COMPRESSION_LZW);
  EXPECT_TRUE(icc);
  int worst = 0;
  for (qsizetype i = 0; i < ours.size(); ++i)
    worst = std::max(worst, std::abs(int(uchar(ours[i])) - int(uchar(ref[i]))));
  EXPECT_LE(worst, 1);
}

// The typed name's extension says the format, in any case; any other name keeps the chosen
// format and gets its extension.
TEST(CmykTarget, TheTypedNameSaysTheFormat) {
  const struct {
    const char *Typed;
    bool TiffChosen;
    const char *Written;
    bool Tiff;
  } cases[] = {{"/a/page.tif", false, "/a/page.tif", true},   {"/a/page.TIFF", false, "/a/page.TIFF", true},
               {"/a/page.jpg", true, "/a/page.jpg", false},   {"/a/page.Jpeg", true, "/a/page.Jpeg", false},
               {"/a/page.jpe", true, "/a/page.jpe", false},   {"/a/page.png", false, "/a/page.png.jpg", false},
               {"/a/page.v2", true, "/a/page.v2.tif", true},  {"/a/page", true, "/a/page.tif", true}};
  for (const auto &c : cases) {
    const TCmykTarget t = CmykTargetOf(QString::fromLatin1(c.Typed), c.TiffChosen);
    EXPECT_EQ(t.FileName, QString::fromLatin1(c.Written)) << c.Typed;
    EXPECT_EQ(t.Tiff, c.Tiff) << c.Typed;
  }
}

TEST_F(CmykExportTest, DialogRefusesBadProfilesRendersA4At600DpiAndKeepsAnUnwritableTarget) {
  TFakeOutputServices s;
  TFakeOutputDialogs d;
  QDir().mkpath(File("colors"));
  QFile::copy(CmykProfile, File("colors/press.icc"));
  TIccProfileCatalog catalog({File("colors")}, File("own"));
  TExportCMYK form(s, catalog, d);
  form.FormShow();
  ASSERT_GE(form.srgbprofil->currentIndex(), 0);
  ASSERT_EQ(form.scmykprofil->currentIndex(), 0);

  form.sComboBox1->setCurrentIndex(1); // 600
  EXPECT_TRUE(form.RenderPage().Empty()) << "rendered without the export flag";
  form.ExportFlag = true;
  s.Doc.SetRenderDPI(150);
  const TBitmap32 page = form.RenderPage();
  EXPECT_EQ(page.Width(), 4961);
  EXPECT_EQ(page.Height(), 7016);
  EXPECT_FLOAT_EQ(s.Doc.RenderDPI(), 300);
  EXPECT_TRUE(s.Doc.UndoEnabled());

  // A small page for the runs through the dialog.
  s.Doc.GetCurrentPage()->SetBounds(0, 0, 40, 30);
  form.sComboBox1->setCurrentIndex(0);
  // No CMYK profile chosen: told before anything is rendered or asked.
  form.scmykprofil->setCurrentIndex(-1);
  EXPECT_FALSE(form.sButton1Click());
  EXPECT_EQ(s.Messages.size(), 1);
  EXPECT_TRUE(d.LastStartFolder.isEmpty());
  form.scmykprofil->setCurrentIndex(0);

  // A target that cannot be replaced keeps what is there and is told.
  QDir().mkpath(File("taken.jpg/inside"));
  d.SaveName = File("taken.jpg");
  EXPECT_FALSE(form.sButton1Click());
  EXPECT_EQ(s.Messages.size(), 2);
  EXPECT_TRUE(QFileInfo(File("taken.jpg")).isDir());
  if (geteuid() != 0) {
    QFile old(File("old.tif"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    old.setPermissions(QFileDevice::ReadOwner);
    d.SaveName = File("old.tif");
    form.FFormat[1]->setChecked(true);
    EXPECT_FALSE(form.sButton1Click());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    form.FFormat[0]->setChecked(true);
  }

  // A good run writes the file and keeps its folder as the export folder; nothing else is left.
  QDir().mkpath(File("out"));
  d.SaveName = File("out/page.jpg");
  form.semprof->setChecked(true);
  const qsizetype told = s.Messages.size();
  EXPECT_TRUE(form.sButton1Click());
  // The person is told where the file went.
  ASSERT_EQ(s.Messages.size(), told + 1);
  EXPECT_TRUE(s.Messages.last().contains(d.SaveName)) << s.Messages.last().toStdString();
  const TDecoded written = DecodeCmykJpeg(d.SaveName);
  EXPECT_EQ(written.Width, qRound(40 / 25.4 * 300));
  EXPECT_TRUE(written.Icc);
  EXPECT_EQ(QDir(File("out")).entryList(QDir::Files | QDir::Hidden).size(), 1);
  EXPECT_EQ(s.DocumentsFolder(), File("out") + QStringLiteral("/"));
  form.FormClose();
  EXPECT_TRUE(s.Settings.IncludeProfil);
  EXPECT_EQ(TIccProfileCatalog::PathOfText(s.Settings.DestCMYKProfile), File("colors/press.icc"));
  EXPECT_FALSE(form.ExportFlag);
}

} // namespace
