#pragma once
// Document-wide conversions of picture shapes: plain picture shapes into crop bitmaps and
// crop bitmaps into projective bitmaps, each copy at the index of the shape it replaces.

class TdtpDocument;

// Every child of a page whose class is exactly TdtpBitmapShape becomes a TdtpCropBitmap
// showing the whole picture. Pages are loaded first.
void ConvertBitmapShapesToCropBitmaps(TdtpDocument &Document);
// Every child of a page whose class is exactly TdtpCropBitmap becomes a TdtpProjectiveBitmap.
void ConvertCropBitmapsToProjectiveBitmaps(TdtpDocument &Document);
