#pragma once
// The pictures that stand for project files in the welcome dialog and the template browser:
// a ".jpg" of the project's name beside it, else the project's "thumb" stream, else the
// "noimage.jpg" picture. Projects are read through a storage container of their own, never
// the shell's, and every picture is decoded under the pixel cap.

#include <QImage>
#include <QSize>
#include <QString>

// The picture of a file, decoded at a reduced size of at least MinSize when its format can
// (a null MinSize: full size); a null image when it cannot be read.
QImage LoadPreviewPicture(const QString &FileName, QSize MinSize = {});
// The same for a picture in memory.
QImage DecodePreviewPicture(const QByteArray &Bytes, QSize MinSize = {});
// The JPEG of a project's "thumb" stream; empty when the file is no storage container or has
// no such stream.
QByteArray ReadProjectThumb(const QString &ProjectFile);

enum class TPreviewSource : uint8_t { psBesideJpeg, psThumb, psNoImage };
// The preview of ProjectFile; Source (when given) says where it came from.
QImage ProjectPreview(const QString &ProjectFile, const QString &NoImageFile, QSize MinSize = {},
                      TPreviewSource *Source = nullptr);
// ProjectFile with the extension ".jpg" instead of its own.
QString BesideJpeg(const QString &ProjectFile);
