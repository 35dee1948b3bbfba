// The ICC profile catalogue.

#include "output/iccprofiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "platform/core/savefile.h"

#include <lcms2.h>

#include <memory>
#include <vector>

namespace {

// Finds ICC profiles in a list of folders, reads their headers with Little CMS and sorts them by
// use. Refresh does the scan and fills FItems with what ReadProfile accepts; Items filters that
// list, and SrgbPath and DefaultCmykPath choose from the filtered lists. If the scan finds no sRGB
// monitor profile, WriteBuiltinSrgb makes one in the program's own folder.
void SilentHandler(cmsContext, cmsUInt32Number, const char *) {}

// A Little CMS context of our own whose errors are dropped.
struct TQuietContext {
  // Stays null when creation fails. Callers must check that before use, since Little CMS takes a
  // null context as its global one, where this handler is not installed.
  cmsContext Context = cmsCreateContext(nullptr, nullptr);
  TQuietContext() {
    if (Context) cmsSetLogErrorHandlerTHR(Context, SilentHandler);
  }
  ~TQuietContext() {
    if (Context) cmsDeleteContext(Context);
  }
};

constexpr uint32_t ClassMonitor = 0x6D6E7472; // 'mntr'
constexpr uint32_t ClassPrinter = 0x70727472; // 'prtr'
// Signatures are four characters long, so this one ends in a space, 0x20.
constexpr uint32_t SpaceRgb = 0x52474220;     // 'RGB '
constexpr uint32_t SpaceCmyk = 0x434D594B;    // 'CMYK'

} // namespace

QStringList TIccProfileCatalog::SystemColorFolders() {
  QStringList folders;
  for (const QString &d : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
    folders << QDir(d).filePath(QStringLiteral("color/icc"));
  // Keeps the first of equal folders, so the order of precedence is unchanged.
  folders.removeDuplicates();
  return folders;
}

TIccProfileCatalog::TIccProfileCatalog(const QStringList &Folders, const QString &OwnFolder)
    : FFolders(Folders), FOwnFolder(OwnFolder) {
  Refresh();
}

bool TIccProfileCatalog::ReadProfile(const QString &Path, TIccProfileItem &Item) {
  // Declared before the profile is opened, because the context must outlive the profile handle
  // made in it.
  TQuietContext q;
  if (!q.Context) return false;
  const QByteArray name = QFile::encodeName(Path);
  cmsHPROFILE p = cmsOpenProfileFromFileTHR(q.Context, name.constData(), "r");
  if (!p) return false;
  wchar_t text[512] = {};
  const cmsUInt32Number n = cmsGetProfileInfo(p, cmsInfoDescription, "en", "US", text, 512);
  // A profile without a readable description is listed by its file name less the last suffix:
  // "Coated.v2.icc" becomes "Coated.v2". Trimming matters because SrgbPath compares the
  // description exactly.
  Item.Description = n ? QString::fromWCharArray(text).trimmed() : QFileInfo(Path).completeBaseName();
  Item.Path = Path;
  Item.ColorSpace = cmsGetColorSpace(p);
  Item.DeviceClass = cmsGetDeviceClass(p);
  cmsCloseProfile(p);
  return true;
}

bool TIccProfileCatalog::WriteBuiltinSrgb(const QString &Path, const QString &Description) {
  TQuietContext q;
  if (!q.Context) return false;
  cmsHPROFILE p = cmsCreate_sRGBProfileTHR(q.Context);
  if (!p) return false;
  cmsMLU *mlu = cmsMLUalloc(q.Context, 1);
  const std::wstring w = Description.toStdWString();
  // Replaces the description Little CMS gives the profile; SrgbPath finds the written file by this
  // text.
  bool ok = mlu && cmsMLUsetWide(mlu, "en", "US", w.c_str()) && cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
  if (mlu) cmsMLUfree(mlu);
  cmsUInt32Number size = 0;
  QByteArray bytes;
  // The first call, without a buffer, only reports the size; the second fills the bytes.
  if (ok && cmsSaveProfileToMem(p, nullptr, &size) && size > 0) {
    bytes.resize(qsizetype(size));
    ok = cmsSaveProfileToMem(p, bytes.data(), &size);
  } else
    ok = false;
  cmsCloseProfile(p);
  if (!ok || !QDir().mkpath(QFileInfo(Path).absolutePath())) return false;
  QSaveFile file(Path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && CommitSaveFile(file);
}

void TIccProfileCatalog::Refresh() {
  FItems.clear();
  QStringList folders = FFolders;
  if (!FOwnFolder.isEmpty()) folders << FOwnFolder;
  QStringList seen;
  for (const QString &folder : folders) {
    QDirIterator it(folder, {QStringLiteral("*.icc"), QStringLiteral("*.icm")}, QDir::Files | QDir::Readable,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    QStringList files;
    while (it.hasNext())
      files << it.next();
    // A stable order, whatever the file system lists first.
    files.sort();
    for (const QString &f : files) {
      // Links are followed, so one file can turn up under several paths. Comparing canonical paths
      // lists it once, under the path found first.
      const QString canonical = QFileInfo(f).canonicalFilePath();
      if (seen.contains(canonical)) continue;
      seen << canonical;
      TIccProfileItem item;
      if (ReadProfile(f, item)) FItems << item;
    }
  }
  // Runs after the scan, since SrgbPath searches FItems. The new file is read back and appended
  // here, because its folder has already been listed.
  if (SrgbPath().isEmpty() && !FOwnFolder.isEmpty()) {
    const QString path = QDir(FOwnFolder).filePath(QStringLiteral("sRGB.icc"));
    TIccProfileItem item;
    if (WriteBuiltinSrgb(path, SrgbDescription()) && ReadProfile(path, item)) FItems << item;
  }
}

bool TIccProfileCatalog::ProfileClassAccepted(uint32_t DeviceClass, int Flags) {
  // Flags is a set of bits. 6 is 4 + 2 and accepts monitors; 12 is 8 + 4 and accepts printers. Bit
  // 4 has no effect in this test.
  return ((Flags & 2) && DeviceClass == ClassMonitor) || ((Flags & 8) && DeviceClass == ClassPrinter);
}

// Keeps the scan's order, on which the fallback in DefaultCmykPath depends.
QList<TIccProfileItem> TIccProfileCatalog::Items(TIccProfileKind Kind) const {
  QList<TIccProfileItem> out;
  for (const TIccProfileItem &i : FItems) {
    switch (Kind) {
    case TIccProfileKind::ipkMonitorRgb:
      if (i.ColorSpace == SpaceRgb && ProfileClassAccepted(i.DeviceClass, 6)) out << i;
      break;
    case TIccProfileKind::ipkPrinter:
      if (i.ColorSpace != SpaceCmyk && ProfileClassAccepted(i.DeviceClass, 12)) out << i;
      break;
    case TIccProfileKind::ipkPrinterCmyk:
      if (i.ColorSpace == SpaceCmyk && ProfileClassAccepted(i.DeviceClass, 12)) out << i;
      break;
    }
  }
  return out;
}

QString TIccProfileCatalog::SrgbPath() const {
  for (const TIccProfileItem &i : Items(TIccProfileKind::ipkMonitorRgb))
    if (i.Description == SrgbDescription()) return i.Path;
  return QString();
}

QString TIccProfileCatalog::DefaultCmykPath() const {
  const QList<TIccProfileItem> cmyk = Items(TIccProfileKind::ipkPrinterCmyk);
  for (const TIccProfileItem &i : cmyk)
    if (i.Path.endsWith(QStringLiteral("ghostscript/default_cmyk.icc"))) return i.Path;
  // The first entry comes from the earliest folder that holds a CMYK printer profile, in sorted
  // path order.
  return cmyk.isEmpty() ? QString() : cmyk.first().Path;
}

QString TIccProfileCatalog::PathOfText(const QString &Text) {
  // Splitting at the first "=" lets a path contain that character: "A=/x/b=c.icc" gives
  // "/x/b=c.icc". A description containing "=" would be cut short.
  const int eq = int(Text.indexOf(QLatin1Char('=')));
  return eq < 0 ? QString() : Text.mid(eq + 1);
}

QString TIccProfileCatalog::DescriptionOfText(const QString &Text) {
  const int eq = int(Text.indexOf(QLatin1Char('=')));
  return eq < 0 ? Text : Text.left(eq);
}
