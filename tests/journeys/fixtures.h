#pragma once
// What journeys share beside the harness: project files written as the program writes them,
// before the program starts, and the message boxes a journey answers.

#include "journey.h"
#include "tests/childprocess.h"

#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/document/pageguides.h"
#include "engine/shapes/polygonshape.h"
#include "engine/storage/sdstorage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QString>
#include <functional>

namespace journeyfixture {

// The colour of the rectangle on page i (0-based) of WriteProject.
// Blue with a green part that tells the pages apart (a Windows colour: red in the low byte).
inline TColor PageColour(int Page) { return TColor(0xE00020u | (uint32_t(0x10 * Page) << 8)); }

// A project as the program saves it: Pages pages, each with one coloured rectangle; the stream
// of page Damaged (1-based; 0 for none) replaced by bytes that are no page; with Thumbnails, the
// pages' thumbnails stored as the program stores them. Extra adds more to each page after its
// rectangle.
inline void WriteProject(const QString &Path, int Pages, int Damaged = 0, bool Guides = false,
                         bool Thumbnails = false, const std::function<void(TdtpDocument &, int)> &Extra = {}) {
  TdtpDocument doc;
  if (Thumbnails) {
    doc.SetThumbnailWidth(160);
    doc.SetThumbnailHeight(110);
    doc.SetStoreThumbnails(true);
  }
  doc.SetPageCount(Pages);
  for (int i = 0; i < Pages; ++i) {
    doc.SetCurrentPageIndex(i);
    auto rect = std::make_unique<TdtpRectangleShape>();
    rect->SetBounds(20, 20 + 10 * i, 100, 60);
    rect->SetFillColor(PageColour(i));
    doc.AddShape(std::move(rect));
    if (Extra) Extra(doc, i);
    if (Guides) {
      // A guide down the middle of the page: an editing aid, never printed or exported.
      TdtpPageGuides &guides = doc.Pages(i)->Guides();
      guides.SetGuide(guides.AddGuide(false), TFloatPoint{105, 0}, TFloatPoint{105, 297});
    }
  }
  doc.SetCurrentPageIndex(0);
  QBuffer inner;
  inner.open(QIODevice::ReadWrite);
  doc.SaveToStream(inner);
  if (Damaged > 0) {
    TsdStorage archive;
    inner.seek(0);
    archive.LoadFromStream(inner);
    QBuffer bad;
    bad.setData(QByteArrayLiteral("<PageK Index=\"2\"><Shapes><broken"));
    bad.open(QIODevice::ReadOnly);
    archive.WriteStream(QStringLiteral("Page%1.xml").arg(Damaged, 4, 10, QLatin1Char('0')), bad);
    inner.buffer().clear();
    inner.seek(0);
    archive.SaveToStream(inner);
  }
  TsdStorage project;
  QBuffer thumb;
  thumb.open(QIODevice::ReadOnly);
  inner.seek(0);
  project.WriteStream(QStringLiteral("thumb"), thumb);
  project.WriteStream(QStringLiteral("pagepfnew"), inner);
  project.SaveToFile(Path);
}

// The pixels of that colour among every second pixel of every second row.
inline int CountColour(const QImage &Image, QRgb Colour) {
  int n = 0;
  for (int y = 0; y < Image.height(); y += 2)
    for (int x = 0; x < Image.width(); x += 2)
      if ((Image.pixel(x, y) & 0xFFFFFF) == (Colour & 0xFFFFFF)) ++n;
  return n;
}

// The bytes of a stream of the document inside a project file.
inline QByteArray PageStream(const QString &Project, int Page) {
  TsdStorage outer;
  outer.OpenFile(Project);
  QBuffer document;
  document.open(QIODevice::ReadWrite);
  outer.ReadStream(QStringLiteral("pagepfnew"), document);
  TsdStorage archive;
  document.seek(0);
  archive.LoadFromStream(document);
  QBuffer page;
  page.open(QIODevice::ReadWrite);
  archive.ReadStream(QStringLiteral("Page%1.xml").arg(Page, 4, 10, QLatin1Char('0')), page);
  return page.data();
}

// The text of one of the program's message boxes.
inline QString MessageText(QWidget &Dialog) {
  auto *label = Dialog.findChild<QLabel *>(QStringLiteral("Message"));
  return label ? label->text() : QString();
}

// A message box titled Title whose text holds every one of Words; answered with OK.
inline void ExpectMessage(TJourney &J, const QString &Title, const QStringList &Words) {
  J.WhenModal(Title, [&J, Words](QWidget &d) {
    const QString text = MessageText(d);
    for (const QString &w : Words) EXPECT_TRUE(text.contains(w)) << text.toStdString() << " lacks " << w.toStdString();
    J.ClickButton(&d, QStringLiteral("OK"));
  });
}

// Steps for the template browser (titled "Orvatia 2016"): the folder "Templates", then the
// tile of that file name, e.g. "Calendar 12 months.ovp".
inline void ChooseTemplate(TJourney &J, const QString &Tile) {
  J.WhenModal(QStringLiteral("Orvatia 2016"), [&J, Tile](QWidget &browser) {
    QListView *folders = nullptr;
    QListWidget *grid = nullptr;
    for (QListView *view : J.Visible<QListView>(&browser))
      if (auto *w = qobject_cast<QListWidget *>(view)) grid = w;
      else folders = view;
    ASSERT_TRUE(folders && grid);
    ASSERT_TRUE(J.ClickItem(folders, QStringLiteral("Templates")));
    J.Shot(QStringLiteral("templates-folder"));
    ASSERT_TRUE(J.ClickItem(grid, Tile));
  });
}

#ifdef ORV_PROGRAM
// The program itself in a process of its own, started offscreen on Project; it then waits in
// its Calendar Settings dialog with the project open. Killed when the object goes.
class TFirstInstance {
public:
  explicit TFirstInstance(const QString &Project) {
    Process.SetVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Started = Process.Start(QStringLiteral(ORV_PROGRAM), {Project});
  }
  TFirstInstance(const TFirstInstance &) = delete;
  TFirstInstance &operator=(const TFirstInstance &) = delete;

  // Whether it holds the project within 90 s: its lock file among J's settings.
  bool Holds(TJourney &J) {
    const QString holds = J.HomeFolder() + QStringLiteral("/.local/share/Denvarik/Orvatia/open/");
    return J.WaitFor([&] { return !QDir(holds).entryList({QStringLiteral("*.lock")}, QDir::Files).isEmpty(); }, 90000);
  }

  TChildProcess Process;
  bool Started = false;
};
#endif

// Polish chosen in the settings before the first start.
inline void ChoosePolish() {
  const QString folder =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Denvarik/Orvatia/");
  QDir().mkpath(folder);
  QFile ini(folder + QStringLiteral("Orvatia.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[View]\nLanguage2=1045\n");
}

} // namespace journeyfixture
