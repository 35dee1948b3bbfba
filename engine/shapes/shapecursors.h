#pragma once
// The numbers of the engine's own cursors, as shapes and tools name them. The document
// registers their images in the screen cursor list (documentcursors.h).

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
