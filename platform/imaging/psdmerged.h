#pragma once
// The merged picture of a Photoshop file (PSD or PSB) read directly, for the files that
// ImageMagick refuses (8-bit grey, indexed colour and RGB, raw or PackBits-compressed), and the
// spot channels ImageMagick leaves out.

#include <QByteArray>

class TBitmap32;

// Decodes the merged picture of the file in Bytes into Bitmap (an indexed picture's
// transparent index, a fourth RGB or second grey channel as alpha; a multichannel picture of
// one or two channels as its inks printed on white). False for a file of
// another kind or a damaged one; checks the pixel cap (raises EPictureError "Picture is too
// large").
bool ReadPsdMergedPicture(const QByteArray &Bytes, TBitmap32 &Bitmap);

// Prints the spot channels of the 8-bit PSD in Bytes over its decoded merged picture (the
// same size), each ink in its display colour; nothing for a file without spot channels.
void ApplyPsdSpotChannels(const QByteArray &Bytes, TBitmap32 &Bitmap);

// The EXIF orientation (1..8) the file's image resources record: the orientation tag of its
// EXIF data, else tiff:Orientation of its XMP; 1 for none or a damaged file.
int ReadPsdOrientation(const QByteArray &Bytes);
