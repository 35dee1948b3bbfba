#pragma once
// Journey steps of the calendar: a month grid drawn on the page, File → Project settings, and
// what a grid shows.

#include "editorsteps.h"
#include "journey.h"

#include "calendar/calendarshape.h"
#include "engine/document/document.h"
#include "engine/document/page.h"

#include <QPointF>
#include <QStringList>

namespace calendarsteps {

// The event texts a grid draws on its days, as it prints.
inline QStringList EventTexts(TdtpCalendarShape &Grid) {
  QStringList texts;
  Grid.TextRecorder = [&texts](const TCalendarText &T) {
    if (T.Set == cfEvent) texts << T.Text;
  };
  Grid.RenderToBitmap(int(Grid.DocWidth() * 4), int(Grid.DocHeight() * 4), TDeviceType::dtPrinter, 0);
  Grid.TextRecorder = nullptr;
  return texts;
}

inline TdtpCalendarShape *FirstGrid(TdtpDocument &Doc, int Page = 0) {
  TdtpPage *page = Doc.Pages(Page);
  for (int i = 0; page && i < page->GetShapeCount(); ++i)
    if (auto *grid = dynamic_cast<TdtpCalendarShape *>(page->GetShapes(i))) return grid;
  return nullptr;
}

// File → Project settings, by the captions of the interface's language.
inline bool OpenProjectSettings(TJourney &j) {
  return j.ChooseMenu({j.Lng(QStringLiteral("frmMain/mniFile1.Caption"), QStringLiteral("File")),
                       j.Lng(QStringLiteral("frmMain/acProjectSettings.Caption"), QStringLiteral("Project settings"))});
}

// A month grid drawn on the page from one corner to the other (millimetres of the page).
inline TdtpCalendarShape *DrawGrid(TJourney &j, QPointF From, QPointF To) {
  using namespace editorsteps;
  TdtpDocument &doc = j.Main().Document();
  const int shapes = doc.GetShapeCount();
  if (!j.ChooseMenu({QStringLiteral("Insert"), QStringLiteral("Calendar Square")})) return nullptr;
  j.Settle(100);
  Drag(PageSurface(j), OnPage(j, float(From.x()), float(From.y())), OnPage(j, float(To.x()), float(To.y())));
  j.Settle(200);
  if (doc.GetShapeCount() != shapes + 1) return nullptr;
  return dynamic_cast<TdtpCalendarShape *>(doc.Shapes(doc.GetShapeCount() - 1));
}

} // namespace calendarsteps
