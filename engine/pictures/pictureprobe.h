#pragma once
// Trying a picture file before it replaces a picture that is shown.

#include <QString>

#include <memory>

class TdtpBitmapResource;

// Whether the file decodes to a picture with these load settings (TdtpResource::LoadFromFile);
// nothing is kept. Reason, when given, receives the error of a file that does not.
bool DecodesToPicture(const QString &FileName, float Width, float Height, float Dpi, QString *Reason = nullptr);
// The file loaded with these load settings and decoded, for the load that brings it in to take
// (TdtpResource::LoadFromTrial) without decoding it again; nullptr when it gives no picture,
// Reason, when given, receiving the error. Its decode tells of a picture decoded only in part.
std::unique_ptr<TdtpBitmapResource> TryPicture(const QString &FileName, float Width, float Height, float Dpi,
                                               QString *Reason = nullptr);
// What the user is told of a chosen file that gives no picture: its name, and on a line of its
// own the reason when one is known.
QString PictureUnreadableText(const QString &FileName, const QString &Reason = QString());
