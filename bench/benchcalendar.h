#pragma once
// An A4 calendar page for the output benchmarks: three photos (one turned, one half
// transparent), six polygon shapes (two turned, one half transparent) and 39 outline texts
// (a month name, seven weekday names and 31 day numbers); and QPainter drawing the same
// content into a QImage. The photos are JPEG files decoded for their boxes at 300 dpi, as a
// project keeps them.

#include "engine/document/document.h"

#include <QImage>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class TBenchCalendar {
public:
  TBenchCalendar();
  ~TBenchCalendar();

  TdtpDocument &Document() { return *FDocument; }
  TdtpPage &Page() { return *FDocument->Pages(0); }
  // The page through the page output at Dpm into Image (sized for it), as an export does.
  void Output(QImage &Image, float Dpm);
  // QPainter drawing the same photos, shapes and texts into Image, filled white first.
  void Paint(QImage &Image, float Dpm);
  // A white ARGB image of the page at Dpm.
  static QImage PageImage(float Dpm);

private:
  QTemporaryDir FDir;
  std::unique_ptr<TdtpDocument> FDocument;
  std::vector<QImage> FPhotos; // the decoded photos, for the painter
};

// Saves a 12-page calendar project to File, as the filing benchmark's: on every page a photo
// (Jpeg, kept in the archive and decoded for its box at 300 dpi), the month's 39 texts and
// the six shapes of the calendar page.
void SaveBenchProject(const QString &File, const QByteArray &Jpeg);
