#pragma once
// Trying a picture file before it replaces a picture that is shown.

#include <QString>

// Whether the file decodes to a picture with these load settings (TdtpResource::LoadFromFile);
// nothing is kept. Reason, when given, receives the error of a file that does not.
bool DecodesToPicture(const QString &FileName, float Width, float Height, float Dpi, QString *Reason = nullptr);
// What the user is told of a chosen file that gives no picture: its name, and on a line of its
// own the reason when one is known.
QString PictureUnreadableText(const QString &FileName, const QString &Reason = QString());
