#pragma once
// Small pictures drawn in code, looked up by name in a table of painters.

#include <QColor>
#include <QImage>
#include <QString>

#include <span>

class QPainter;

struct TPicturePainter {
  const char *Name;
  void (*Paint)(QPainter &Painter);
};

// The picture of Name from Table: Size x Size pixels in Format, filled with Background, then
// painted antialiased with no pen; a null image when Table has no such name.
QImage DrawNamedPicture(std::span<const TPicturePainter> Table, const QString &Name, int Size, QImage::Format Format,
                        const QColor &Background);
