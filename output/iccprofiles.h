#pragma once
// TIccProfileCatalog: the installed ICC colour profiles, listed by kind. The colour folders are
// "color/icc" under every XDG data folder, searched recursively for "*.icc" and "*.icm" in any
// case; the program's own colour folder comes last. Each profile opens in a Little CMS context
// of its own, whose errors reach nobody. The monitor profile "sRGB IEC61966-2.1" always exists:
// when no folder has one, Little CMS's built-in sRGB is written under that name into the
// program's folder.

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

struct TIccProfileItem {
  QString Description;
  QString Path;
  uint32_t ColorSpace = 0;  // ICC signature ('RGB ', 'CMYK', ...)
  uint32_t DeviceClass = 0; // ICC signature ('mntr', 'prtr', ...)
  // The list text: description, "=", path.
  QString Text() const { return Description + QStringLiteral("=") + Path; }
};

// Lists: monitor RGB profiles (the exports' sources); printer profiles that are not CMYK (the
// print preview's printer profiles); printer CMYK profiles (the CMYK export's targets).
enum class TIccProfileKind { ipkMonitorRgb, ipkPrinter, ipkPrinterCmyk };

class TIccProfileCatalog {
public:
  static QString SrgbDescription() { return QStringLiteral("sRGB IEC61966-2.1"); }
  // "color/icc" under each XDG data folder (the user's first).
  static QStringList SystemColorFolders();

  // Scans Folders, then OwnFolder (which receives the sRGB profile when it is missing).
  TIccProfileCatalog(const QStringList &Folders, const QString &OwnFolder);
  void Refresh();

  // True when Flags has 2 and the class is monitor, or has 8 and the class is output device.
  static bool ProfileClassAccepted(uint32_t DeviceClass, int Flags);
  QList<TIccProfileItem> Items(TIccProfileKind Kind) const;
  // The path of the "sRGB IEC61966-2.1" monitor profile; empty only when it could not be made.
  QString SrgbPath() const;
  // Ghostscript's "default_cmyk.icc" when listed, else the first CMYK printer profile.
  QString DefaultCmykPath() const;
  // The path part of a list text (after the first "="), and its description (before it).
  static QString PathOfText(const QString &Text);
  static QString DescriptionOfText(const QString &Text);
  // Reads a profile's header; false when the file is no ICC profile Little CMS opens.
  static bool ReadProfile(const QString &Path, TIccProfileItem &Item);
  // Writes Little CMS's built-in sRGB described as Description; false on failure.
  static bool WriteBuiltinSrgb(const QString &Path, const QString &Description);

private:
  QStringList FFolders;
  QString FOwnFolder;
  QList<TIccProfileItem> FItems;
};
