#pragma once
// Recognition of picture formats from the first bytes of a stream.

#include <QString>

class QIODevice;

enum class TPictureFormat {
  pfUnknown,
  // Formats this layer reads.
  pfJpeg,
  pfPng,
  pfJp2, // JPEG 2000 in its JP2 box file
  pfJ2k, // a bare JPEG 2000 codestream
  pfBmp,
  pfGif,
  pfIco, // icons and cursors
  pfTiff,
  pfWebp,
  pfPnm,  // PBM, PGM, PPM in text or binary form
  pfTga,  // no signature: recognised by its header fields (MayBeTga)
  pfWbmp, // no signature: recognised only by Qt's header test
  pfFax,  // headerless Group 3 fax: no signature, tried on unknown content that starts with a line end
  pfPcx,
  pfDcx, // a table of PCX pages
  // Formats read through libraries and programs made for them.
  pfPsd,
  pfPdf,
  pfPostScript, // through Ghostscript's program
  pfWmf,
  pfEmf,
  pfDicom,
  pfCameraRaw,
  pfJpegXr,
};

// The format whose signature starts the stream at its current position; the position is
// left unchanged. TIFF-based camera raw files are reported as pfTiff (their first page is
// an ordinary TIFF picture). pfTga, pfWbmp and pfFax are never returned: they have no
// signature.
TPictureFormat DetectPictureFormat(QIODevice *Stream);
// Same test on bytes in memory.
TPictureFormat DetectPictureFormat(const char *Data, qint64 Size);

// Short upper-case name, as in "JPEG" or "PSD"; empty for pfUnknown.
QString PictureFormatName(TPictureFormat Format);
// True for the formats this layer can decode.
bool CanDecodePictureFormat(TPictureFormat Format);

// True when the bytes may start a headerless Group 3 fax: at least eleven zero bits and a
// one, the end-of-line code that starts such a fax.
bool MayBeG3Fax(const char *Data, qint64 Size);
