#pragma once
// Windows metafiles (WMF) rewritten as enhanced metafiles, record by record, so that the
// metafile player, the metafile shape and the picture reader treat both kinds alike. The WMF
// header and records are read through libUEMF.
//
// The picture frame is the placeable header's box at its units per inch; a file without that
// header takes the first window origin and extent of its records at 1440 units per inch. The
// viewport is that frame's: viewport records and map modes other than the isotropic and
// anisotropic ones are left out, as when a placed metafile picture is played. Objects take
// the lowest free slot of the handle table, as WMF playback assigns them. Regions become
// clipping regions (selected) and the region records of enhanced metafiles (fill, frame,
// paint, invert). Palettes become the enhanced palette records (set and animated entries go
// to the selected palette). Device-dependent bitmaps (BITMAP16 of one plane and 1, 4, 8, 16, 24
// or 32 bits; 8 bits in the selected logical palette or else the system palette, whose ends hold
// the default colours) are made device-independent for STRETCHBLT and pattern brushes (those of
// CREATEPATTERNBRUSH and of DIBCREATEPATTERNBRUSH in the pattern style); a monochrome one takes
// the text and background colours. Device-independent bitmaps keep their colour usage, so that tables of
// palette indices resolve where they play. An enhanced metafile carried whole in comment
// escapes is the result instead of the records. Flood fills become EXTFLOODFILL. Left out:
// BITMAP16 of several planes (its layout belongs to the device), records without an enhanced
// counterpart (other escapes) and records whose counts do not fit their size.

#include <QByteArray>

// True when the bytes start with a placeable WMF header or a plain WMF header.
bool IsWindowsMetafile(const QByteArray &Bytes);

// The enhanced metafile of a WMF file. Raises EMetafileError ("Metafile is not valid") for a
// damaged header, a file without a size or one whose result would pass TMetafile::MaxBytes.
QByteArray WindowsToEnhancedMetafile(const QByteArray &Wmf);
