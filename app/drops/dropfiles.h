#pragma once
// What a drop carries as a file: a thumbnail of the image browser (its path) or the first
// local file of a text/uri-list; whether a file is a picture the engine can read; and where a
// dropped picture may lie on its page and among its shapes.

#include <QString>

class QMimeData;
class TdtpCropBitmap;
class TdtpDocument;
class TdtpPage;
class TdtpShape;

// The browser thumbnail's file, else the first local file dropped; empty for neither.
QString FirstDroppedFile(const QMimeData *Data);
// The file exists and the raster registry has a reader for its extension.
bool IsReadablePicture(const QString &File);

// A shape a drop placed, kept on its page: shrunk (never grown) to fit inside the page less
// Margin millimetres on every side, its aspect kept, then moved inside that area. A margin that
// leaves no room counts as none.
void FitIntoPage(TdtpShape &Shape, const TdtpPage &Page, float Margin);

// The box of Shape spans the page, less Margin millimetres at each edge, across or down.
bool FillsPage(const TdtpShape &Shape, const TdtpPage &Page, float Margin = 0);
// A photo that is the page's picture lies below the page's calendars and texts, which are read
// over it: moved (as a recorded step) below the lowest of them when it is above it. Photo is a
// shape of the document's current page.
void PutBelowCalendarsAndTexts(TdtpDocument &Document, TdtpShape &Photo);
// The page's first photo placeholder ("Photo") that holds no picture yet; nil for none.
TdtpCropBitmap *FirstEmptyPhotoPlaceholder(const TdtpPage &Page);
