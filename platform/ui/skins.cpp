/*
 * Applies a skin to the whole application: a style sheet from the skin folder plus a palette, both
 * recoloured by the same hue and saturation. Each setter stores its value and calls Apply, which
 * rebuilds everything from the unshifted sources, so repeated changes do not add up.
 */
#include "platform/ui/skins.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>

namespace {
const QColor DefaultBackground(0xEF, 0xEF, 0xEF);
const QColor DefaultText(0x20, 0x20, 0x20);

QString SheetFile(const QString &Folder, const QString &Name) {
  return QDir(Folder).filePath(Name + QStringLiteral(".qss"));
}
} // namespace

QColor ShiftColor(const QColor &Color, int Hue, int Saturation) {
  float h, s, v, a;
  Color.getHsvF(&h, &s, &v, &a);
  if (h < 0) h = 0; // achromatic
  // Hue is a fraction of a turn; adding 10 keeps the sum positive for moderate negative offsets. A
  // hue of 0.9 moved by 60 degrees gives 11.067 and wraps to 0.067.
  h = std::fmod(h + float(Hue) / 360.0f + 10.0f, 1.0f);
  // -100 gives grey, 0 changes nothing and 100 doubles the saturation, up to full.
  s = std::clamp(s * float(100 + std::clamp(Saturation, -100, 100)) / 100.0f, 0.0f, 1.0f);
  return QColor::fromHsvF(h, s, v, a);
}

QString ShiftSheetColors(const QString &Sheet, int Hue, int Saturation) {
  // The word boundary leaves eight-digit colours alone; short forms such as #abc do not match
  // either.
  static const QRegularExpression colour(QStringLiteral("#([0-9a-fA-F]{6})\\b"));
  QString out;
  qsizetype last = 0;
  for (auto it = colour.globalMatch(Sheet); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += Sheet.mid(last, m.capturedStart() - last);
    out += ShiftColor(QColor(m.captured(0)), Hue, Saturation).name(QColor::HexRgb);
    last = m.capturedEnd();
  }
  out += Sheet.mid(last);
  return out;
}

QPalette ShiftPalette(const QPalette &Palette, int Hue, int Saturation) {
  QPalette p = Palette;
  for (int g = 0; g < QPalette::NColorGroups; ++g)
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
      const auto group = QPalette::ColorGroup(g);
      const auto role = QPalette::ColorRole(r);
      p.setColor(group, role, ShiftColor(Palette.color(group, role), Hue, Saturation));
    }
  return p;
}

QStringList TSkinManager::SkinNames() const {
  QStringList names;
  // Cuts only the last suffix, so SheetFile can rebuild the file name from it.
  for (const QFileInfo &f : QDir(FFolder).entryInfoList({QStringLiteral("*.qss")}, QDir::Files, QDir::Name))
    names << f.completeBaseName();
  return names;
}

void TSkinManager::SetSkinName(const QString &Name) {
  FName = Name;
  Apply();
}

void TSkinManager::SetHueOffset(int Value) {
  FHue = std::clamp(Value, 0, 360);
  Apply();
}

void TSkinManager::SetSaturation(int Value) {
  FSaturation = std::clamp(Value, -100, 100);
  Apply();
}

void TSkinManager::Apply() {
  auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
  // Setting style, palette or sheet sends change events; the flag stops a handler from re-entering
  // here.
  if (!app || FChanging) return;
  FChanging = true;
  if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  QFile f(SheetFile(FFolder, FName));
  // Stays empty without a name or a readable file, which clears the previous skin's sheet.
  QString sheet;
  if (!FName.isEmpty() && f.open(QIODevice::ReadOnly)) sheet = QString::fromUtf8(f.readAll());
  // Must follow setStyle, as the palette is taken from the style now in force.
  QApplication::setPalette(ShiftPalette(QApplication::style()->standardPalette(), FHue, FSaturation));
  app->setStyleSheet(ShiftSheetColors(sheet, FHue, FSaturation));
  FChanging = false;
}

QColor TSkinManager::BackgroundColor() const { return ShiftColor(DefaultBackground, FHue, FSaturation); }
QColor TSkinManager::TextColor() const { return ShiftColor(DefaultText, FHue, FSaturation); }
