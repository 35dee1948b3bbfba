#pragma once
// Trying a picture file before it replaces a picture that is shown.

#include <QString>

// Whether the file decodes to a picture with these load settings (TdtpResource::LoadFromFile);
// nothing is kept.
bool DecodesToPicture(const QString &FileName, float Width, float Height, float Dpi);
// What the user is told of a chosen file that gives no picture.
QString PictureUnreadableText(const QString &FileName);
