// Printer settings files.

#include "output/printersetup.h"

#include "output/printerservice.h"
#include "platform/core/savefile.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QMarginsF>
#include <QPageLayout>
#include <QPrinter>
#include <QSaveFile>
#include <QtEndian>

#include <cstring>

namespace {

constexpr char Signature[] = "PRNCFG";
constexpr int NameUnits = 1024;
// The header starts with a length byte and the signature. Each name takes 1024 units of 2 bytes,
// 2048 bytes: 8 + 2048 = 2056, 2056 + 2048 = 4104, 4104 + 2048 = 6152, where the size of the
// record stands.
constexpr int DeviceOffset = 8, DriverOffset = 2056, PortOffset = 4104, SizeOffset = 6152;
// Written little-endian, so the bytes in the file read 4F 52 56 50, in the order of the letters.
constexpr quint32 RecordMagic = 0x5056524F; // "ORVP"
constexpr quint16 RecordVersion = 1;

// Cuts the name to 1023 units so that at least one zero unit stays behind it. The zeros are not
// written here: Header has to be zero-filled beforehand.
void PutName(QByteArray &Header, int Offset, const QString &Name) {
  const QString cut = Name.left(NameUnits - 1);
  for (int i = 0; i < cut.size(); ++i)
    qToLittleEndian<quint16>(cut.at(i).unicode(), Header.data() + Offset + 2 * i);
}

// Stops at the first zero unit, or after 1024 units when a damaged file has none, so it never
// reads into the next field.
QString GetName(const QByteArray &Header, int Offset) {
  QString name;
  for (int i = 0; i < NameUnits; ++i) {
    const quint16 unit = qFromLittleEndian<quint16>(Header.constData() + Offset + 2 * i);
    if (unit == 0) break;
    name.append(QChar(unit));
  }
  return name;
}

// Writer and reader both go through this. The stream version fixes how QString and QSizeF are laid
// out, so a change here makes existing files unreadable unless RecordVersion changes too.
QDataStream &Prepare(QDataStream &Stream) {
  Stream.setByteOrder(QDataStream::LittleEndian);
  Stream.setVersion(QDataStream::Qt_6_4);
  Stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
  return Stream;
}

} // namespace

QByteArray PrinterDeviceMode(const QPrinter &Printer) {
  QByteArray record;
  QDataStream s(&record, QIODevice::WriteOnly);
  Prepare(s);
  const QPageLayout layout = Printer.pageLayout();
  const QPageSize size = layout.pageSize();
  const QMarginsF m = layout.margins();
  // The order and the integer widths of these fields are the file format; ApplyPrinterDeviceMode
  // reads them back in the same sequence. Margins are in the layout's units, which is why the
  // units are stored as well.
  s << RecordMagic << RecordVersion;
  s << qint32(size.id()) << size.size(QPageSize::Point) << size.name();
  s << qint32(layout.orientation()) << qint32(layout.units());
  s << m.left() << m.top() << m.right() << m.bottom();
  s << qint32(Printer.resolution()) << qint32(Printer.duplex()) << qint32(Printer.colorMode())
    << qint32(Printer.copyCount());
  return record;
}

// Everything is read and checked before the first setter runs, so a record that is refused leaves
// Printer unchanged.
void ApplyPrinterDeviceMode(QPrinter &Printer, const QByteArray &DeviceMode) {
  QDataStream s(DeviceMode);
  Prepare(s);
  quint32 magic = 0;
  quint16 version = 0;
  qint32 id = 0, orientation = 0, units = 0, resolution = 0, duplex = 0, color = 0, copies = 0;
  QSizeF points;
  QString name;
  double l = 0, t = 0, r = 0, b = 0;
  s >> magic >> version;
  if (magic != RecordMagic || version != RecordVersion) throw EPrinterSetup(QStringLiteral("Unknown printer settings"));
  s >> id >> points >> name >> orientation >> units >> l >> t >> r >> b >> resolution >> duplex >> color >> copies;
  // A record cut short shows in the stream status. The units are checked because they are cast to
  // the enumeration further down.
  if (s.status() != QDataStream::Ok || !points.isValid() || points.isEmpty() || resolution <= 0 ||
      resolution > 4800 || units < 0 || units > QPageLayout::Cicero || copies < 1 || copies > 9999)
    throw EPrinterSetup(QStringLiteral("Unknown printer settings"));
  // Standard sizes are rebuilt from their id alone. Custom, ids above it and negative ids use the
  // stored size in points and the name instead.
  const QPageSize size = id > QPageSize::Custom || id < 0 || QPageSize::PageSizeId(id) == QPageSize::Custom
                             ? QPageSize(points, QPageSize::Point, name)
                             : QPageSize(QPageSize::PageSizeId(id));
  Printer.setResolution(resolution);
  Printer.setPageLayout(QPageLayout(size, orientation == QPageLayout::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                    QMarginsF(l, t, r, b), QPageLayout::Unit(units)));
  // An unknown duplex value is brought into range and an unknown colour mode becomes colour;
  // neither refuses the record.
  Printer.setDuplex(QPrinter::DuplexMode(std::clamp<qint32>(duplex, 0, QPrinter::DuplexShortSide)));
  Printer.setColorMode(color == QPrinter::GrayScale ? QPrinter::GrayScale : QPrinter::Color);
  Printer.setCopyCount(copies);
}

void SavePrinterSetup(TPrinterService &Printers, const QString &FileName) {
  const QByteArray mode = PrinterDeviceMode(Printers.Printer());
  QByteArray header(PrinterSetupHeaderSize, '\0');
  header[0] = char(6);
  // Byte 0 holds the length 6 and bytes 1 to 6 the letters, without the closing zero of the C
  // string.
  std::memcpy(header.data() + 1, Signature, 6);
  PutName(header, DeviceOffset, Printers.PrinterName());
  PutName(header, DriverOffset, Printers.DriverName());
  PutName(header, PortOffset, QString());
  qToLittleEndian<qint32>(qint32(mode.size()), header.data() + SizeOffset);
  QSaveFile file(FileName);
  // The conditions run in order, so the commit comes only after both parts are written in full. An
  // uncommitted QSaveFile discards its temporary file, and an existing settings file stays as it
  // was.
  if (!file.open(QIODevice::WriteOnly) || file.write(header) != header.size() || file.write(mode) != mode.size() ||
      !CommitSaveFile(file))
    throw EPrinterSetup(QStringLiteral("Cannot write %1").arg(FileName));
}

void LoadPrinterSetup(TPrinterService &Printers, const QString &FileName) {
  if (!QFileInfo::exists(FileName)) throw EFileNoExists(QStringLiteral("El archivo %1 no existe").arg(FileName));
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) throw EPrinterSetup(QStringLiteral("Cannot open %1").arg(FileName));
  const QByteArray header = file.read(PrinterSetupHeaderSize);
  if (header.size() < PrinterSetupHeaderSize) throw EPrinterSetup(QStringLiteral("Read beyond end of file"));
  if (header[0] != char(6) || std::memcmp(header.constData() + 1, Signature, 6) != 0)
    throw EInvalidFile(QStringLiteral("El archivo %1 no es valido").arg(FileName));
  const qint32 n = qFromLittleEndian<qint32>(header.constData() + SizeOffset);
  // The size comes from the file, so it is checked against the limit and the bytes really left
  // before that much is read.
  if (n < 0 || n > PrinterSetupMaxDeviceMode || n > file.size() - PrinterSetupHeaderSize)
    throw EPrinterSetup(QStringLiteral("Read beyond end of file"));
  const QByteArray mode = file.read(n);
  if (mode.size() != n) throw EPrinterSetup(QStringLiteral("Read beyond end of file"));
  // The printer is found by its name and not by a stored index, since the list can differ from the
  // one at saving. The driver name is not compared.
  const int index = Printers.IndexOf(GetName(header, DeviceOffset));
  if (index < 0) throw EPrinterSetup(QStringLiteral("Printer not found"));
  // The record is checked on a scratch printer first, so that a damaged one changes nothing.
  QPrinter check(QPrinter::HighResolution);
  check.setOutputFormat(QPrinter::PdfFormat);
  ApplyPrinterDeviceMode(check, mode);
  // The printer is chosen first because this can replace the QPrinter; Printer() has to be called
  // after it. PaperChosen comes last, as ResetDeviceMode clears it, and it keeps ApplyPageSize
  // from replacing the loaded paper of the PDF output.
  Printers.SetPrinterIndex(index);
  ApplyPrinterDeviceMode(Printers.Printer(), mode);
  Printers.PaperChosen = true;
}
