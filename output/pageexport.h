#pragma once
// The current page exported as a picture at 300 or 600 dpi: on white (JPEG by default, or any
// format the picture save dialog offers, PDF among them) or with transparency (PNG by default).
// The document gets its undo recording, printing count and 300 dpi back on every way out.

class TOutputDialogs;
class TOutputServices;
class TBitmap32;
struct TSavePictureRequest;

// The save dialog's request of an export at Dpi: writer options, filter, extension and the
// suggested name.
TSavePictureRequest PageExportRequest(TOutputServices &Services, int Dpi, bool Transparent);

// TfrmMain.ExportPageImage and ExportPageImageTransparent; false when nothing was written.
bool ExportPageImage(TOutputServices &Services, TOutputDialogs &Dialogs, int Dpi);
bool ExportPageImageTransparent(TOutputServices &Services, TOutputDialogs &Dialogs, int Dpi);
