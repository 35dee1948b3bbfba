#pragma once
// What a drop carries as a file: a thumbnail of the image browser (its path) or the first
// local file of a text/uri-list; and whether a file is a picture the engine can read.

#include <QString>

class QMimeData;

// The browser thumbnail's file, else the first local file dropped; empty for neither.
QString FirstDroppedFile(const QMimeData *Data);
// The file exists and the raster registry has a reader for its extension.
bool IsReadablePicture(const QString &File);
