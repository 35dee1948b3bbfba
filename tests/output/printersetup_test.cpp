// Printer settings files: the byte-exact round trip of a printer's state, damaged files, a file
// copied under another printer's name, and the file names of printers.

#include "output/printerservice.h"
#include "output/printersetup.h"
#include "tests/output/outputtestkit.h"

#include <QFile>
#include <QtEndian>

namespace {

const auto *const Environment = ::testing::AddGlobalTestEnvironment(new TOutputEnvironment);

class PrinterSetupTest : public ::testing::Test {
protected:
  QStringList Queues{QStringLiteral("Office"), QStringLiteral("Lab/Photo")};
  // Holds the address of Queues, which therefore has to be declared above it.
  TPrinterService Printers{&Queues};
  QTemporaryDir Dir;
  QString File(const QString &Name) { return Dir.filePath(Name); }
  QByteArray Read(const QString &Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // ASSERT_TRUE needs a function returning void, and a failure leaves only this helper, not the
  // test that called it.
  void Write(const QString &Path, const QByteArray &Bytes) {
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
  }
  // The four margins all differ, so a record that mixes up two sides does not pass.
  void SetUnusualState() {
    QPrinter &p = Printers.Printer();
    p.setResolution(600);
    p.setPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF(3, 4, 5, 6),
                                QPageLayout::Millimeter));
    p.setDuplex(QPrinter::DuplexLongSide);
    p.setColorMode(QPrinter::GrayScale);
    p.setCopyCount(3);
  }
};

TEST_F(PrinterSetupTest, AFileRoundTripsByteForByteAndSelectsItsPrinter) {
  // The PDF printer is listed after the system's queues, which makes "Lab/Photo" index 1.
  EXPECT_EQ(Printers.Printers(), (QStringList{QStringLiteral("Office"), QStringLiteral("Lab/Photo"), QStringLiteral("PDF")}));
  Printers.SetPrinterIndex(1);
  SetUnusualState();
  const QString path = File(QStringLiteral("a.dat"));
  SavePrinterSetup(Printers, path);
  const QByteArray first = Read(path);
  const QByteArray mode = PrinterDeviceMode(Printers.Printer());
  // The file is a header of fixed size followed directly by the printer's state record, with
  // nothing after it.
  ASSERT_EQ(first.size(), PrinterSetupHeaderSize + mode.size());
  // The mark is a length byte, 6, and then its six letters.
  EXPECT_EQ(first.left(7), QByteArray("\x06PRNCFG"));
  // The record's size is stored in the header at offset 6152 as a little-endian 32-bit number.
  EXPECT_EQ(qFromLittleEndian<qint32>(first.constData() + 6152), mode.size());
  // The printer's name starts at offset 8 with two bytes a letter, low byte first: 9 letters make
  // 18 bytes, and two zero bytes end it.
  EXPECT_EQ(first.mid(8, 20), QByteArray("L\0a\0b\0/\0P\0h\0o\0t\0o\0\0\0", 20));
  EXPECT_EQ(first.mid(PrinterSetupHeaderSize), mode);

  // The copy under the other printer's name makes the stored printer current with its state.
  QFile::copy(path, File(QStringLiteral("copy.dat")));
  // Another printer with a reset state is made current first, so the values checked below can only
  // come from the file.
  Printers.SetPrinterIndex(0);
  Printers.ResetDeviceMode();
  LoadPrinterSetup(Printers, File(QStringLiteral("copy.dat")));
  EXPECT_EQ(Printers.PrinterName(), QStringLiteral("Lab/Photo"));
  EXPECT_EQ(Printers.Printer().resolution(), 600);
  EXPECT_EQ(Printers.Printer().pageLayout().pageSize().id(), QPageSize::A5);
  EXPECT_EQ(Printers.Printer().pageLayout().orientation(), QPageLayout::Landscape);
  EXPECT_EQ(Printers.Printer().colorMode(), QPrinter::GrayScale);
  EXPECT_EQ(Printers.Printer().copyCount(), 3);
  SavePrinterSetup(Printers, File(QStringLiteral("b.dat")));
  // Saving again gives the same bytes, so loading lost nothing and the header has no part that
  // varies between runs.
  EXPECT_EQ(Read(File(QStringLiteral("b.dat"))), first);
}

TEST_F(PrinterSetupTest, TheRecordRoundTripsOnThePdfPrinter) {
  Printers.SetPrinterIndex(Printers.IndexOf(TPrinterService::PdfPrinterName()));
  ASSERT_TRUE(Printers.IsPdf());
  EXPECT_EQ(Printers.Dpi(), 300);
  SetUnusualState();
  const QByteArray mode = PrinterDeviceMode(Printers.Printer());
  Printers.ResetDeviceMode();
  // The reset has to change the record, or the comparison after applying it would prove nothing.
  EXPECT_NE(PrinterDeviceMode(Printers.Printer()), mode);
  ApplyPrinterDeviceMode(Printers.Printer(), mode);
  EXPECT_EQ(PrinterDeviceMode(Printers.Printer()), mode);
  // The sheet and its printable area follow the layout: A5 landscape at 600 dpi, 3 / 4 mm off
  // (Qt keeps margins in whole points).
  EXPECT_NEAR(Printers.FullRect().width(), 210 / 25.4 * 600, 600 / 72.0);
  // 3 mm is 70.9 pixels at 600 dpi, and the tolerance of one point is 8.3 pixels.
  EXPECT_NEAR(Printers.PaintRect().left(), 3 / 25.4 * 600, 600 / 72.0);
  EXPECT_NEAR(Printers.PaintRect().top(), 4 / 25.4 * 600, 600 / 72.0);
}

TEST_F(PrinterSetupTest, DamagedFilesAreRefusedAndChangeNothing) {
  Printers.SetPrinterIndex(1);
  const QString good = File(QStringLiteral("good.dat"));
  SavePrinterSetup(Printers, good);
  const QByteArray bytes = Read(good);
  // Changes only the size field; the record behind it stays intact, so a refusal can only come
  // from the size.
  auto withSize = [&](qint32 n) {
    QByteArray b = bytes;
    qToLittleEndian<qint32>(n, b.data() + 6152);
    return b;
  };
  auto patched = [&](int Offset, char Value) {
    QByteArray b = bytes;
    b[Offset] = Value;
    return b;
  };
  QByteArray gone = bytes;
  // Exactly 18 bytes replace the 18 of "Lab/Photo": 8 for the new name and 10 zeros. The fields
  // behind the name keep their offsets.
  gone.replace(8, 18, QByteArrayLiteral("G\0o\0n\0e\0") + QByteArray(10, '\0'));
  QByteArray unknown = bytes;
  // Flipping bits makes the record's first byte differ from the saved one whatever its value was.
  unknown[PrinterSetupHeaderSize] = char(unknown[PrinterSetupHeaderSize] ^ 0x55);
  struct TRow {
    const char *Name;
    QByteArray Bytes;
    int Kind; // 1 EInvalidFile, 2 EPrinterSetup
  } rows[] = {
      {"length byte", patched(0, 5), 1},
      {"one letter", patched(4, 'X'), 1},
      {"short header", bytes.left(6000), 2},
      {"negative size", withSize(-1), 2},
      {"size above 64 KiB", withSize(PrinterSetupMaxDeviceMode + 1), 2},
      {"size beyond the file", withSize(int(bytes.size()) - PrinterSetupHeaderSize + 1), 2},
      {"unknown record", unknown, 2},
      {"vanished printer", gone, 2},
  };
  // Damage to the opening mark gives EInvalidFile; with the mark intact, a bad size, record or
  // printer gives EPrinterSetup. The row "size beyond the file" claims one byte more than follows
  // the header.
  for (const TRow &r : rows) {
    const QString path = File(QString::fromLatin1(r.Name));
    Write(path, r.Bytes);
    // The saved state belongs to printer 1. Starting each row on printer 0 with 2 copies shows
    // whether a refused file has already switched the printer or applied part of its state.
    Printers.SetPrinterIndex(0);
    Printers.Printer().setCopyCount(2);
    try {
      LoadPrinterSetup(Printers, path);
      ADD_FAILURE() << r.Name << ": accepted";
    } catch (const EInvalidFile &e) {
      EXPECT_EQ(r.Kind, 1) << r.Name;
      EXPECT_EQ(e.Message(), QStringLiteral("El archivo %1 no es valido").arg(path));
    } catch (const EPrinterSetup &) {
      EXPECT_EQ(r.Kind, 2) << r.Name;
    }
    EXPECT_EQ(Printers.PrinterIndex(), 0) << r.Name;
    EXPECT_EQ(Printers.Printer().copyCount(), 2) << r.Name;
  }
  const QString missing = File(QStringLiteral("missing.dat"));
  // A file that does not exist has its own exception type, and its message carries the full path.
  try {
    LoadPrinterSetup(Printers, missing);
    ADD_FAILURE() << "missing file accepted";
  } catch (const EFileNoExists &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("El archivo %1 no existe").arg(missing));
  }
  // A target that cannot be written is an error of its own.
  EXPECT_THROW(SavePrinterSetup(Printers, Dir.filePath(QStringLiteral("no/such/folder.dat"))), EPrinterSetup);
}

TEST(PrinterServiceTest, SettingsFileNamesAndLongNames) {
  // Each slash or backslash becomes a 1, since it would otherwise split the file name into
  // folders: the two leading backslashes give "11", the inner one "1".
  EXPECT_EQ(TPrinterService::SetupFileName(QStringLiteral("/s/"), QStringLiteral("\\\\srv\\queue")),
            QStringLiteral("/s/printer11srv1queue.dat"));
  EXPECT_EQ(TPrinterService::SetupFileName(QStringLiteral("/s/"), QStringLiteral("lab/photo")),
            QStringLiteral("/s/printerlab1photo.dat"));
  // A name longer than the field is cut, and the file still reads.
  const QStringList queues{QString(1500, QLatin1Char('q'))};
  TPrinterService printers(&queues);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("long.dat"));
  SavePrinterSetup(printers, path);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray b = f.readAll();
  // The last of 1024 two-byte places, at offset 2054, has to stay zero, so at most 1023 of the
  // 1500 letters are kept and the name still has an end.
  EXPECT_EQ(b.mid(8 + 2 * 1023, 2), QByteArray("\0\0", 2));
  EXPECT_THROW(LoadPrinterSetup(printers, path), EPrinterSetup); // cut name: no such printer
}

} // namespace
