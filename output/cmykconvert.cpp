// CMYK conversion and writers.

#include "output/cmykconvert.h"

#include "output/iccprofiles.h"
#include "platform/core/replacefile.h"
#include "platform/core/rowpool.h"
#include "platform/core/savefile.h"
#include "platform/gfx/bitmap32.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <lcms2.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace {

// Drops Little CMS messages; ConvertToCmyk notices a failure by the null handle instead.
void SilentHandler(cmsContext, cmsUInt32Number, const char *) {}

constexpr uint32_t SpaceRgb = 0x52474220;  // 'RGB '
constexpr uint32_t SpaceCmyk = 0x434D594B; // 'CMYK'

// Pub has to stay the first member: libjpeg hands back a pointer to it, which JpegErrorExit casts
// to the whole structure to reach Jump.
struct TJpegError {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
};

// libjpeg's own error_exit ends the process, and a replacement must not return to the library, so
// this one jumps back into CompressCmyk.
void JpegErrorExit(j_common_ptr Info) { std::longjmp(reinterpret_cast<TJpegError *>(Info->err)->Jump, 1); }
void JpegSilent(j_common_ptr, int) {}

// Compresses into a malloc'd buffer; false on a libjpeg error.
bool CompressCmyk(const TCmykPicture &P, int Quality, unsigned char **Out, unsigned long *Size) {
  jpeg_compress_struct info;
  TJpegError error;
  info.err = jpeg_std_error(&error.Pub);
  // The handlers go in after jpeg_std_error, which fills the whole structure with the defaults.
  error.Pub.error_exit = JpegErrorExit;
  error.Pub.emit_message = JpegSilent;
  bool created = false;
  // setjmp gives 0 when it is first passed; a libjpeg error further down comes back here with 1.
  if (setjmp(error.Jump)) {
    if (created) jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  created = true;
  jpeg_mem_dest(&info, Out, Size);
  info.image_width = JDIMENSION(P.Width);
  info.image_height = JDIMENSION(P.Height);
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  // CMYK kept as CMYK; libjpeg then writes the Adobe marker, as for every CMYK JPEG. It also
  // drops the JFIF marker, the one that carries the resolution readers look for: it is written
  // all the same.
  jpeg_set_colorspace(&info, JCS_CMYK);
  // Both flags have to follow jpeg_set_colorspace, which resets them.
  info.write_Adobe_marker = TRUE;
  info.write_JFIF_header = TRUE;
  jpeg_set_quality(&info, std::clamp(Quality, 0, 100), TRUE);
  info.dct_method = JDCT_ISLOW;
  // Unit 1 means dots per inch. The densities are 16-bit fields, so a Dpi of 0 is written as 1 and
  // 70000 as 65535.
  info.density_unit = 1;
  info.X_density = info.Y_density = UINT16(std::clamp(P.Dpi, 1, 65535));
  jpeg_start_compress(&info, TRUE);
  // The profile markers belong between jpeg_start_compress and the first scanline; libjpeg refuses
  // them at another point.
  if (!P.Profile.isEmpty())
    jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET *>(P.Profile.constData()), unsigned(P.Profile.size()));
  const size_t stride = size_t(P.Width) * 4;
  const auto *bits = reinterpret_cast<const unsigned char *>(P.Pixels->constData());
  // jpeg_write_scanlines advances next_scanline itself. With a width of 100 the stride is 400, so
  // row 3 starts at byte 1200.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(bits + size_t(info.next_scanline) * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

// Both writers call this before they touch a file. The size must match exactly, since the row
// loops index Pixels by Width and Height alone: 100 by 50 needs 20000 bytes. The product is taken
// in qsizetype so that large pages do not overflow int.
void CheckPicture(const TCmykPicture &P) {
  if (!P.Pixels || P.Width <= 0 || P.Height <= 0 || P.Pixels->size() != qsizetype(P.Width) * P.Height * 4)
    throw ECmykExport(QStringLiteral("Nothing to write"));
}

} // namespace

// The colour space is checked as well as readability, so two valid profiles given the wrong way
// round are refused.
void CheckCmykProfiles(const QString &Source, const QString &Target) {
  TIccProfileItem item;
  if (Source.isEmpty() || !TIccProfileCatalog::ReadProfile(Source, item) || item.ColorSpace != SpaceRgb)
    throw ECmykExport(QStringLiteral("The RGB profile \"%1\" cannot be read").arg(Source));
  if (Target.isEmpty() || !TIccProfileCatalog::ReadProfile(Target, item) || item.ColorSpace != SpaceCmyk)
    throw ECmykExport(QStringLiteral("The CMYK profile \"%1\" cannot be read").arg(Target));
}

QByteArray ConvertToCmyk(const TBitmap32 &Bitmap, const TCmykConversion &C) {
  cmsContext context = cmsCreateContext(nullptr, nullptr);
  if (!context) throw ECmykExport(QStringLiteral("Colour conversion failed"));
  cmsSetLogErrorHandlerTHR(context, SilentHandler);
  // Frees on every way out, the throws included. The context goes last, because the transform and
  // the profiles were created in it.
  struct TFree {
    cmsContext Context;
    cmsHPROFILE In = nullptr, Out = nullptr;
    cmsHTRANSFORM Transform = nullptr;
    ~TFree() {
      if (Transform) cmsDeleteTransform(Transform);
      if (In) cmsCloseProfile(In);
      if (Out) cmsCloseProfile(Out);
      cmsDeleteContext(Context);
    }
  } f{context};
  f.In = cmsOpenProfileFromFileTHR(context, QFile::encodeName(C.SourceProfile).constData(), "r");
  f.Out = cmsOpenProfileFromFileTHR(context, QFile::encodeName(C.TargetProfile).constData(), "r");
  // No precalculation (the converters' "-c 0"). The transform keeps its one-pixel cache: each
  // call of cmsDoTransform starts from a copy of it, so the workers share the transform safely,
  // and runs of equal pixels (a page's flat areas) are converted once.
  cmsUInt32Number flags = cmsFLAGS_NOOPTIMIZE;
  if (C.BlackPointCompensation) flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
  // A profile that failed to open leaves Transform null, so the one test below covers all three
  // handles. TYPE_BGRA_8 treats the fourth source byte as an extra channel, so alpha has no effect
  // on the inks.
  if (f.In && f.Out)
    f.Transform = cmsCreateTransformTHR(context, f.In, TYPE_BGRA_8, f.Out, C.Inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8,
                                        cmsUInt32Number(std::clamp(C.Intent, 0, 3)), flags);
  if (!f.Transform) throw ECmykExport(QStringLiteral("Colour conversion failed"));
  const int w = Bitmap.Width();
  QByteArray out(qsizetype(w) * Bitmap.Height() * 4, Qt::Uninitialized);
  uchar *bits = reinterpret_cast<uchar *>(out.data());
  const cmsHTRANSFORM t = f.Transform;
  // Each call writes just the w * 4 bytes of its own row, so the rows need no lock between them:
  // with w = 100, row 2 fills bytes 800 to 1199.
  ParallelRows(
      0, Bitmap.Height(),
      [&](int y) { cmsDoTransform(t, Bitmap.ScanLine(y), bits + size_t(y) * w * 4, cmsUInt32Number(w)); },
      MinRowsFor(w) * 4);
  return out;
}

// The whole JPEG is compressed in memory first, so a compression error is raised before any file
// is opened.
void WriteCmykJpeg(const QString &FileName, const TCmykPicture &Picture, int Quality) {
  CheckPicture(Picture);
  unsigned char *data = nullptr;
  unsigned long size = 0;
  const bool ok = CompressCmyk(Picture, Quality, &data, &size);
  struct TFree {
    unsigned char *P;
    ~TFree() { std::free(P); }
  } free{data};
  if (!ok) throw ECmykExport(QStringLiteral("JPEG compression failed"));
  // QSaveFile writes to a temporary file and discards it when destroyed without a commit, so a
  // short write leaves the old file in place.
  QSaveFile file(FileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size) ||
      !CommitSaveFile(file))
    throw ECmykExport(QStringLiteral("Cannot write %1").arg(FileName));
}

void WriteCmykTiff(const QString &FileName, const TCmykPicture &P) {
  CheckPicture(P);
  TReplacingFile out(FileName);
  if (!out.Open()) throw ECmykExport(QStringLiteral("Cannot write %1").arg(FileName));
  // Only the temporary name is needed from here on: libtiff opens the file by that name itself.
  out.File().close();
  TIFF *tif = TIFFOpen(QFile::encodeName(out.TemporaryName()).constData(), "w");
  if (!tif) throw ECmykExport(QStringLiteral("Cannot write %1").arg(FileName));
  // The chain stops at the first tag that fails. The size, sample and compression tags come before
  // TIFFDefaultStripSize, which works out the rows per strip from what is already set.
  bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(P.Width)) && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(P.Height)) &&
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4) && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) &&
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED) && TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK) &&
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0)) &&
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(P.Dpi)) && TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(P.Dpi)) &&
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // This tag takes a count and a pointer through variable arguments, so the count must be passed
  // as exactly 32 bits.
  if (ok && !P.Profile.isEmpty())
    ok = TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(P.Profile.size()), P.Profile.constData());
  const auto *bits = reinterpret_cast<const uchar *>(P.Pixels->constData());
  // LZW strips are written from the top down, as libtiff cannot go back to an earlier row of a
  // compressed strip.
  for (int y = 0; ok && y < P.Height; ++y)
    ok = TIFFWriteScanline(tif, const_cast<uchar *>(bits + size_t(y) * P.Width * 4), uint32_t(y), 0) == 1;
  // TIFFClose returns nothing, so the flush is what reveals an error in the last writes.
  if (ok) ok = TIFFFlush(tif) == 1;
  // Closed on success and failure alike, and before Commit, so that the file is complete and no
  // longer held open when it replaces the target.
  TIFFClose(tif);
  if (!ok || !out.Commit()) throw ECmykExport(QStringLiteral("Cannot write %1").arg(FileName));
}
