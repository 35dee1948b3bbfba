#pragma once
// The pictures of the vector panels' picture lists, drawn in code: the three outline styles
// and the seven arrow heads.

#include <QPixmap>

// Outline styles: 0 long dashes, 1 short dashes, 2 solid line.
constexpr int OutlineStyleCount = 3;
QPixmap OutlineStylePicture(int Style);
// A line ending in the head of the arrow style (0 no head .. 6 rectangle), the head at the
// right; AtStart draws it at the left, for the line's first end.
QPixmap ArrowHeadPicture(int Style, bool AtStart);
