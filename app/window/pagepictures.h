#pragma once
// The pictures of the page commands (the page toolbar sToolBar2 and the Page menu), drawn in code.

#include <QImage>
#include <QString>

inline constexpr int PagePictureSize = 24;

// The picture of the page action of that objectName; a null image for any other name.
QImage PageActionPicture(const QString &ActionName);
