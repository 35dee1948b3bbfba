#include "platform/imaging/postscriptreader.h"

#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/pngcodec.h"

#include <QFile>
#include <QIODevice>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {
[[noreturn]] void Corrupted() { throw EPictureError(PictureMessages::Corrupted()); }

uint32_t U32(const uint8_t *P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24; }

constexpr double A4Width = 595, A4Height = 842; // points

// The bounding box of the header comments (the high-resolution one when given); empty when
// there is none or it says "(atend)".
QRectF BoundingBox(const QByteArray &Ps) {
  const qsizetype End = Ps.indexOf("%%EndComments");
  const QString Header = QString::fromLatin1(Ps.left(End > 0 ? std::min<qsizetype>(End, 65536) : 65536));
  for (const char *Name : {"%%HiResBoundingBox:", "%%BoundingBox:"}) {
    static const QRegularExpression Numbers(QStringLiteral("^\\s*(-?[0-9.]+)\\s+(-?[0-9.]+)\\s+(-?[0-9.]+)\\s+(-?[0-9.]+)"));
    const qsizetype At = Header.indexOf(QLatin1StringView(Name));
    if (At < 0) continue;
    const QRegularExpressionMatch M = Numbers.match(Header.mid(At + qsizetype(std::strlen(Name)), 200));
    if (!M.hasMatch()) continue;
    const double X0 = M.captured(1).toDouble(), Y0 = M.captured(2).toDouble(), X1 = M.captured(3).toDouble(),
                 Y1 = M.captured(4).toDouble();
    if (X1 > X0 && Y1 > Y0) return QRectF(X0, Y0, X1 - X0, Y1 - Y0);
  }
  return QRectF();
}
} // namespace

TPostScriptReader::TPostScriptReader(QIODevice *Stream, int TimeoutMs) : FTimeoutMs(TimeoutMs) {
  if (!Stream) Corrupted();
  FBytes = ReadPictureBytes(Stream, MaxBytes);
  const auto *B = reinterpret_cast<const uint8_t *>(FBytes.constData());
  if (FBytes.startsWith("\xC5\xD0\xD3\xC6")) {
    // A DOS EPS: the PostScript part lies where the header says.
    if (FBytes.size() < 12) Corrupted();
    const qint64 At = U32(B + 4), Length = U32(B + 8);
    if (At < 12 || Length <= 0 || At + Length > FBytes.size()) Corrupted();
    FBytes = FBytes.mid(At, Length);
  }
  if (!FBytes.startsWith("%!")) Corrupted();
  FBox = BoundingBox(FBytes);
  // An EPS (its header line names the EPSF version) is drawn to its bounding box: without
  // one it cannot be placed. Other PostScript is a page of the box's size, or A4.
  qsizetype LineEnd = FBytes.indexOf('\n');
  const qsizetype Return = FBytes.indexOf('\r');
  if (Return >= 0 && (LineEnd < 0 || Return < LineEnd)) LineEnd = Return;
  FEps = FBytes.left(LineEnd < 0 ? 256 : LineEnd).contains("EPSF");
  if (FBox.isEmpty() && FEps) Corrupted();
  const double W = FBox.isEmpty() ? A4Width : FBox.width(), H = FBox.isEmpty() ? A4Height : FBox.height();
  const QSize Size = VectorPictureSize(W / 72, H / 72);
  FInfo.Format = TPictureFormat::pfPostScript;
  FInfo.Width = Size.width();
  FInfo.Height = Size.height();
}

void TPostScriptReader::Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) {
  const QString Program = QStandardPaths::findExecutable(QStringLiteral("gs"));
  if (Program.isEmpty()) throw EPictureError(PictureMessages::Unsupported(PictureFormatName(TPictureFormat::pfPostScript)));
  const QSize Size = ReducedVectorSize(QSize(FInfo.Width, FInfo.Height), MinWidth, MinHeight);
  const bool Boxed = !FBox.isEmpty();
  const double W = Boxed ? FBox.width() : A4Width, H = Boxed ? FBox.height() : A4Height;
  QTemporaryDir Folder;
  if (!Folder.isValid()) Corrupted();
  const QString In = Folder.filePath(QStringLiteral("in.ps")), Out = Folder.filePath(QStringLiteral("out.png"));
  QFile InFile(In);
  if (!InFile.open(QIODevice::WriteOnly) || InFile.write(FBytes) != FBytes.size()) Corrupted();
  InFile.close();
  QStringList Arguments = {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                           QStringLiteral("-dNOPAUSE"), QStringLiteral("-dNOPROMPT"), QStringLiteral("-dFirstPage=1"),
                           QStringLiteral("-dLastPage=1"), QStringLiteral("-dTextAlphaBits=4"),
                           QStringLiteral("-dGraphicsAlphaBits=4"),
                           QStringLiteral("-r%1x%2").arg(Size.width() * 72.0 / W, 0, 'f', 4).arg(Size.height() * 72.0 / H, 0, 'f', 4)};
  Arguments << QStringLiteral("-sOutputFile=") + Out;
  if (FEps) {
    Arguments << QStringLiteral("-sDEVICE=pngalpha") << QStringLiteral("-dEPSCrop");
  } else {
    // The page keeps the size asked for, whatever the document sets (Ghostscript crops only
    // an EPS to its box: a page's box is moved to the corner here).
    Arguments << QStringLiteral("-sDEVICE=png16m") << QStringLiteral("-dFIXEDMEDIA")
              << QStringLiteral("-dDEVICEWIDTHPOINTS=%1").arg(W) << QStringLiteral("-dDEVICEHEIGHTPOINTS=%1").arg(H);
    if (Boxed && (FBox.left() != 0 || FBox.top() != 0))
      Arguments << QStringLiteral("-c")
                << QStringLiteral("<</Install {%1 %2 translate}>> setpagedevice").arg(-FBox.left()).arg(-FBox.top());
  }
  Arguments << QStringLiteral("-f") << In;
  // A picture with a bounding box need not end its page (its importer does, as for an EPS):
  // a page is ended after it, and only the first page is written.
  if (Boxed) Arguments << QStringLiteral("-c") << QStringLiteral("showpage");
  RunPictureProgram(Program, Arguments, Folder.path(), FTimeoutMs);
  QFile OutFile(Out);
  if (!OutFile.open(QIODevice::ReadOnly)) Corrupted();
  TPngReader Png(&OutFile);
  CheckPictureSize(Png.Info().Width, Png.Info().Height);
  Png.Read(Bitmap);
  FInfo.Width = Bitmap.Width();
  FInfo.Height = Bitmap.Height();
}
