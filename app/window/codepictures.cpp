/*
 * Draws the first table entry whose name matches exactly; the entry's function supplies only the
 * shapes and inherits the painter set up here.
 */
#include "app/window/codepictures.h"

#include <QPainter>

QImage DrawNamedPicture(std::span<const TPicturePainter> Table, const QString &Name, int Size, QImage::Format Format,
                        const QColor &Background) {
  for (const TPicturePainter &entry : Table) {
    if (Name != QLatin1String(entry.Name)) continue;
    QImage picture(Size, Size, Format);
    // A new QImage has uninitialised pixels, so the fill must precede painting.
    picture.fill(Background);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    entry.Paint(painter);
    return picture;
  }
  return {};
}
