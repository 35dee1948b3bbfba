#pragma once
// The pictures of the insert commands (the Insert menu, the shape pop-up and the insert-button
// column), drawn in code.

#include <QImage>
#include <QString>

inline constexpr int InsertPictureSize = 24;

// The picture of the insert action of that objectName; a null image for an action without one.
QImage InsertActionPicture(const QString &ActionName);
