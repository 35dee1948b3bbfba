/*
 * Forwards each archive call to one TsdStorage, with no cache or lock of its own, so a write
 * follows the container's rules, including an open batch.
 */
#pragma once
// The document archive as the shapes see it, over a storage container.

#include "engine/storage/archive.h"
#include "engine/storage/sdstorage.h"

class TdtpStorageArchive : public TdtpArchive {
public:
  explicit TdtpStorageArchive(TsdStorage &Storage) : FStorage(Storage) {}
  bool StreamExists(const QString &Name) const override { return FStorage.StreamExists(Name); }
  QByteArray ReadStream(const QString &Name) const override;
  void WriteStream(const QString &Name, const QByteArray &Data) override;
  void DeleteStream(const QString &Name) override { FStorage.DeleteStream(Name); }
  QString GetUniqueStreamName(const QString &Suffix) override { return FStorage.GetUniqueStreamName(Suffix); }
  TsdStorage &Storage() { return FStorage; }

private:
  // Not owned: the container must outlive this object.
  TsdStorage &FStorage;
};
