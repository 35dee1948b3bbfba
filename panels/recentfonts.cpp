/*
 * Keeps the recently used font names from oldest to newest and shows the installed ones in reverse
 * order above the other families of a combo box. The constructor loads the file and builds the
 * items, ShowFont records a name, rebuilds the items and shows the name, and the destructor writes
 * the list back. Loading passes names through the same Show that records a use, so its limits hold
 * for both.
 */
#include "panels/recentfonts.h"

#include "platform/core/savefile.h"

#include <QFile>
#include <QFontDatabase>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QStringDecoder>

void TRecentFontList::Show(const QString &Name) {
  // What could not be read back from the file is no font name.
  if (Name.trimmed().isEmpty() || Name.size() > MaxNameLength || Name.contains(QLatin1Char('\n')) ||
      Name.contains(QLatin1Char('\r')))
    return;
  // Removing before appending moves a known name to the newest place: A, B, C becomes B, C, A
  // after showing A.
  FNames.removeAll(Name);
  FNames.append(Name);
  while (FNames.size() > MaxCount)
    FNames.removeFirst();
}

static QString DecodeLine(const QByteArray &Line) {
  QStringDecoder Utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoder converts only when its result becomes a QString, so hasError has to be asked after
  // this assignment.
  QString Text = Utf8(Line);
  if (Utf8.hasError())
    Text = QString::fromLatin1(Line);
  // Trimming also drops the carriage return of a CR LF line end, for which Show would refuse the
  // name.
  return Text.trimmed();
}

void TRecentFontList::Load(const QString &FileName) {
  FNames.clear();
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly))
    return;
  const QByteArray Data = File.read(MaxFileSize);
  for (const QByteArray &Line : Data.split('\n')) {
    if (Line.size() > MaxNameLength)
      continue;
    const QString Name = DecodeLine(Line);
    if (!Name.isEmpty())
      Show(Name);
  }
}

bool TRecentFontList::Save(const QString &FileName) const {
  QSaveFile File(FileName);
  if (!File.open(QIODevice::WriteOnly))
    return false;
  QByteArray Data;
  for (const QString &Name : FNames)
    Data += Name.toUtf8() + '\n';
  File.write(Data);
  return CommitSaveFile(File);
}

TRecentFontComboBox::TRecentFontComboBox(const QString &RecentFile, QWidget *Parent)
    : TRecentFontComboBox(RecentFile, QFontDatabase::families(), Parent) {}

TRecentFontComboBox::TRecentFontComboBox(const QString &RecentFile, const QStringList &Families, QWidget *Parent)
    : QComboBox(Parent), FRecentFile(RecentFile), FFamilies(Families) {
  // Editable, so that a font that is not installed and the blank of differing fonts show.
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  if (!FRecentFile.isEmpty())
    FRecent.Load(FRecentFile);
  Rebuild();
}

TRecentFontComboBox::~TRecentFontComboBox() {
  if (!FRecentFile.isEmpty())
    FRecent.Save(FRecentFile);
}

void TRecentFontComboBox::showPopup() {
  FDroppedDown = true;
  QComboBox::showPopup();
}

void TRecentFontComboBox::hidePopup() {
  FDroppedDown = false;
  QComboBox::hidePopup();
}

void TRecentFontComboBox::Rebuild() {
  const QSignalBlocker Blocker(this);
  // clear() empties the edit text too, so it is kept here and put back at the end.
  const QString Shown = currentText();
  clear();
  QStringList Top;
  // The names run from oldest to newest, so prepending puts the newest first.
  for (const QString &Name : FRecent.Names())
    if (FFamilies.contains(Name))
      Top.prepend(Name);
  addItems(Top);
  FRecentShown = int(Top.size());
  // The separator is an item of its own: after 3 recent names it has index 3 and the other
  // families start at 4.
  if (FRecentShown > 0)
    insertSeparator(FRecentShown);
  for (const QString &Family : FFamilies)
    if (!Top.contains(Family))
      addItem(Family);
  setEditText(Shown);
}

void TRecentFontComboBox::ShowFont(const QString &Name) {
  if (FDroppedDown)
    return;
  FRecent.Show(Name);
  Rebuild();
  const QSignalBlocker Blocker(this);
  const int Index = findText(Name, Qt::MatchExactly);
  // A font that is not installed gives index -1. The index is set before the text because setting
  // it overwrites the edit text.
  if (Index != currentIndex())
    setCurrentIndex(Index);
  setEditText(Name);
}
