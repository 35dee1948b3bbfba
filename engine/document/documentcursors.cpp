/*
 * One table ties each cursor number to its resource name and hot spot. Registration and the name
 * lookup both read it, so a row added there serves both.
 */
#include "engine/document/documentcursors.h"

#include "platform/ui/screencursors.h"

namespace {

// Name is a plain Latin-1 literal, which lets the table be constexpr; a QString is made at each
// use.
struct TCursorResource {
  int Number;
  const char *Name;
  int HotX, HotY;
};

// Hot spots: the crossing of the cross, the arrow tip, the centre of the symbols.
constexpr TCursorResource EngineCursors[] = {
    {crRotation, "ROTATION", 15, 15},
    {crSizeCopy, "SIZECOPY", 1, 1},
    {crDtpCross, "CRDTPCROSS", 10, 10},
    {crDtpCrossLine, "CRDTPCROSSLINE", 10, 10},
    {crDtpCrossArrow, "CRDTPCROSSARROW", 10, 10},
    {crDtpCrossRectangle, "CRDTPCROSSRECTANGLE", 10, 10},
    {crDtpCrossEllipse, "CRDTPCROSSELLIPSE", 10, 10},
    {crDtpCrossText, "CRDTPCROSSTEXT", 10, 10},
    {crDtpCrossImage, "CRDTPCROSSIMAGE", 10, 10},
    {crDtpHorizGuide, "CRDTPHORIZGUIDE", 15, 15},
    {crDtpVertGuide, "CRDTPVERTGUIDE", 15, 15},
};

} // namespace

QString EngineCursorName(int Number) {
  for (const TCursorResource &c : EngineCursors)
    if (c.Number == Number) return QString::fromLatin1(c.Name);
  return QString();
}

QString EngineCursorPath(const QString &Name) {
  // The table's names are in capitals but Qt resource paths are case-sensitive, hence the
  // lowering: "ROTATION" gives ":/cursors/rotation.png".
  return QStringLiteral(":/cursors/") + Name.toLower() + QStringLiteral(".png");
}

void RegisterEngineCursors() {
  for (const TCursorResource &c : EngineCursors)
    RegisterScreenCursor(c.Number, EngineCursorPath(QString::fromLatin1(c.Name)), c.HotX, c.HotY);
}
