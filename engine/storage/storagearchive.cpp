/*
 * Turns the container's device-based reads and writes into whole byte arrays by way of in-memory
 * buffers.
 */
#include "engine/storage/storagearchive.h"

#include <QBuffer>

QByteArray TdtpStorageArchive::ReadStream(const QString &Name) const {
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  // A missing name raises here, so an empty result means a stored stream of no bytes.
  FStorage.ReadStream(Name, buffer);
  return buffer.data();
}

void TdtpStorageArchive::WriteStream(const QString &Name, const QByteArray &Data) {
  QByteArray bytes = Data;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  FStorage.WriteStream(Name, buffer);
}
