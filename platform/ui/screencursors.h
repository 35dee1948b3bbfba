#pragma once
// The screen cursor list: cursor numbers mapped to cursors. Numbers 0 to -22 are the
// platform's own shapes (0 the default arrow, -11 the hourglass, -19 the application-start
// cursor, ...); other numbers are registered with an image. Safe to use from any thread;
// the cursors themselves are made on the GUI thread.

#include <QCursor>
#include <QString>

// Registers (or replaces) a cursor number backed by an image file or Qt resource path,
// with its hot spot in image pixels. The image is loaded on first use.
void RegisterScreenCursor(int Number, const QString &ImagePath, int HotX, int HotY);
bool IsScreenCursorRegistered(int Number);
// The cursor of that number; the default arrow for numbers without a cursor or whose
// image cannot be loaded.
QCursor ScreenCursor(int Number);
// Whether the image behind a registered number loads (false for other numbers).
bool ScreenCursorImageLoads(int Number);
