#pragma once
// The .hck format as a Qt image plugin, so QImageReader (and the picture dialogs built on
// it) can show .hck files. Registered by RegisterHckImagePlugin at engine start.

#include <QImageIOHandler>
#include <QImageIOPlugin>

class THckImageHandler : public QImageIOHandler {
public:
  bool canRead() const override;
  bool read(QImage *Image) override;
  bool write(const QImage &Image) override;
  static bool canRead(QIODevice *Device);
};

class THckImagePlugin : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "hckimageplugin.json")
public:
  Capabilities capabilities(QIODevice *Device, const QByteArray &Format) const override;
  QImageIOHandler *create(QIODevice *Device, const QByteArray &Format = QByteArray()) const override;
};

void RegisterHckImagePlugin();
