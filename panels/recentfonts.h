#pragma once
// TRecentFontList: the fonts used last, oldest first, at most 10, kept in "RecentFonts.ini" of
// the settings folder (one name per line). TRecentFontComboBox: a font box over the installed
// families with the recent names on top, above a separator; it reads the list when made and
// writes it back when destroyed.

#include <QComboBox>
#include <QString>
#include <QStringList>

class TRecentFontList {
public:
  static constexpr int MaxCount = 10;
  // Longer lines are no font name and are skipped when reading.
  static constexpr int MaxNameLength = 256;
  // Bytes of the file that are read at most; the rest is ignored.
  static constexpr qint64 MaxFileSize = 64 * 1024;

  static QString FileName(const QString &SettingsFolder) { return SettingsFolder + QStringLiteral("RecentFonts.ini"); }

  const QStringList &Names() const { return FNames; }
  // Removes every occurrence of Name, appends it, and drops names from the front until at
  // most MaxCount remain. A blank or over-long name, or one holding a line break, changes
  // nothing.
  void Show(const QString &Name);

  // Replaces the list by the file's names (UTF-8 lines; a line that is not UTF-8 is read as
  // Latin-1). Blank and over-long lines are skipped; the newest MaxCount names are kept. A
  // missing or unreadable file gives an empty list.
  void Load(const QString &FileName);
  // Creates or replaces the file atomically; false when it could not be written.
  bool Save(const QString &FileName) const;

private:
  QStringList FNames;
};

class TRecentFontComboBox : public QComboBox {
public:
  // Lists QFontDatabase::families(). An empty RecentFile keeps the list in memory only.
  explicit TRecentFontComboBox(const QString &RecentFile, QWidget *Parent = nullptr);
  TRecentFontComboBox(const QString &RecentFile, const QStringList &Families, QWidget *Parent = nullptr);
  ~TRecentFontComboBox() override;

  const TRecentFontList &Recent() const { return FRecent; }
  // The box is filled with Name (a refill of its panel): Name joins the recent list, the
  // recent names that are installed stand on top, newest first, and Name is shown (also
  // when it is not installed; fontconfig substitutes when drawing). Ignored while the list
  // is dropped down. Fires no signal.
  void ShowFont(const QString &Name);
  // The number of recent names on top, before the separator.
  int RecentCount() const { return FRecentShown; }

  void showPopup() override;
  void hidePopup() override;

private:
  void Rebuild();

  QString FRecentFile;
  QStringList FFamilies;
  TRecentFontList FRecent;
  int FRecentShown = 0;
  bool FDroppedDown = false;
};
