#include "app/drops/dropfiles.h"

#include "engine/pictures/raster.h"
#include "library/thumbnailgrid.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

QString FirstDroppedFile(const QMimeData *Data) {
  if (!Data) return {};
  int index = -1;
  QString path;
  if (ReadThumbnailDrag(Data, index, path)) return path;
  if (!Data->hasUrls()) return {};
  const QList<QUrl> urls = Data->urls();
  return urls.isEmpty() ? QString() : urls.first().toLocalFile();
}

bool IsReadablePicture(const QString &File) {
  return !File.isEmpty() && QFileInfo(File).isFile() && FindRasterClassByFileName(File) != nullptr;
}
