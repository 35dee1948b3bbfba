/*
 * Connects the .hck stream functions to Qt's image reading and writing. The plugin answers which
 * formats and devices it takes and creates a handler bound to the device; the handler converts
 * between QImage and TBitmap32. An Exception raised on the way becomes a false result. Qt finds
 * the static plugin only after RegisterHckImagePlugin has run.
 */
#include "engine/storage/hckimageplugin.h"

#include "engine/storage/hckformat.h"

#include <QImage>
#include <QtPlugin>

bool THckImageHandler::canRead(QIODevice *Device) { return Device && HckCanRead(Device); }

// The probe only peeks, so a following read still starts at the header.
bool THckImageHandler::canRead() const {
  if (!canRead(device())) return false;
  setFormat("hck");
  return true;
}

bool THckImageHandler::read(QImage *Image) {
  try {
    TBitmap32 bitmap;
    // With no size limits or page index given, this decodes page 0 at full size.
    HckLoadFromStream(device(), bitmap);
    *Image = bitmap.AsQImage().copy();
    return !Image->isNull();
  } catch (const Exception &) {
    return false;
  }
}

bool THckImageHandler::write(const QImage &Image) {
  try {
    TBitmap32 bitmap;
    bitmap.Assign(Image);
    HckSaveToStream(device(), bitmap);
    return true;
  } catch (const Exception &) {
    return false;
  }
}

QImageIOPlugin::Capabilities THckImagePlugin::capabilities(QIODevice *Device, const QByteArray &Format) const {
  if (Format == "hck") return CanRead | CanWrite;
  // An empty format asks for detection by content, so the device itself is probed below.
  if (!Format.isEmpty()) return {};
  Capabilities caps;
  if (Device && Device->isReadable() && THckImageHandler::canRead(Device)) caps |= CanRead;
  if (Device && Device->isWritable()) caps |= CanWrite;
  return caps;
}

QImageIOHandler *THckImagePlugin::create(QIODevice *Device, const QByteArray &Format) const {
  auto *handler = new THckImageHandler;
  handler->setDevice(Device);
  handler->setFormat(Format.isEmpty() ? QByteArray("hck") : Format);
  return handler;
}

// Defined by Q_PLUGIN_METADATA for a static plugin.
extern const QStaticPlugin qt_static_plugin_THckImagePlugin();

void RegisterHckImagePlugin() {
  // Keeps repeated calls from registering the plugin twice.
  static bool registered = false;
  if (registered) return;
  registered = true;
  qRegisterStaticPluginFunction(qt_static_plugin_THckImagePlugin());
}

#include "moc_hckimageplugin.cpp"
