/*
 * Writes and reads the number that a drag carries. Both directions build the owner's mark with the
 * same helper, so the text written and the text compared at the drop agree.
 */
#include "app/editing/dragmarks.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QMimeData>
#include <QObject>

namespace {

QByteArray DragMark(const QObject &Owner) {
  return QByteArray::number(QCoreApplication::applicationPid()) + ' ' + QByteArray::number(quintptr(&Owner), 16);
}

} // namespace

void WriteDragOf(QMimeData &Data, const char *Type, const QObject &Owner, int Number) {
  Data.setData(QString::fromLatin1(Type), DragMark(Owner) + ' ' + QByteArray::number(Number));
}

int DraggedNumber(const QMimeData &Data, const char *Type, const QObject &Owner, const QObject *Source) {
  const QString type = QString::fromLatin1(Type);
  if (!Data.hasFormat(type)) return -1;
  const QList<QByteArray> parts = Data.data(type).split(' ');
  bool ok = false;
  int number = -1;
  // In process 42 an owner at 0x1f writes "42 1f 7", three parts, giving 7.
  if (parts.size() == 3 && DragMark(Owner) == parts[0] + ' ' + parts[1]) number = parts[2].toInt(&ok);
  else if (parts.size() == 1 && Source == &Owner) number = parts[0].toInt(&ok);
  return ok && number >= 0 ? number : -1;
}
