#pragma once
// The pictures of the Effects menu's items: one 20 x 20 opaque picture per named effect class,
// drawn in code.

#include <QImage>
#include <QString>

inline constexpr int EffectPictureSize = 20;

// The picture of the effect class (24 bits per pixel); a null image for a class without one.
QImage EffectMenuPicture(const QString &ClassName);
