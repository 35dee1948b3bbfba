#pragma once
// The engine's own cursors, registered in the screen cursor list at engine start.

#include <QString>

constexpr int crRotation = -30;
constexpr int crSizeCopy = -31;
constexpr int crDtpCross = -32;
constexpr int crDtpCrossLine = -33;
constexpr int crDtpCrossArrow = -34;
constexpr int crDtpCrossRectangle = -35;
constexpr int crDtpCrossEllipse = -36;
constexpr int crDtpCrossText = -37;
constexpr int crDtpCrossImage = -38;
constexpr int crDtpHorizGuide = -39;
constexpr int crDtpVertGuide = -40;

// The resource name of an engine cursor ("ROTATION", ...); empty for other numbers.
QString EngineCursorName(int Number);
// The Qt resource path of the named cursor image.
QString EngineCursorPath(const QString &Name);
// Registers the eleven cursors -30 .. -40, each loaded from its resource by name.
void RegisterEngineCursors();
