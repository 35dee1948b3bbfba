/*
 * Turns an action name or a chosen file into a shape and passes it to the document. Execute gets a
 * configured shape from NewShape, or sends the picture command to its own method, and the document
 * then starts a draw or an insert with it. Backgrounds skip that stage and go straight to index 0,
 * replacing an earlier shape there that bears the background name. Object files are packed XML
 * that WriteObjectFile and ReadObjectFile exchange under one root name. The shared edit state is
 * flagged along the way: InsertPending before a shape is handed over, ApplyingFile while a file is
 * being applied, the latter cleared by a guard even on an error.
 */
#include "app/editing/insertcommands.h"

#include "effects/stylefiles.h"

#include "app/editing/documentevents.h"
#include "calendar/calendarlistshape.h"
#include "calendar/calendarshape.h"
#include "engine/document/document.h"
#include "engine/document/documentbracket.h"
#include "engine/document/page.h"
#include "engine/photos/cropbitmap.h"
#include "engine/photos/cropservices.h"
#include "engine/pictures/bitmapresource.h"
#include "engine/pictures/imagefiler.h"
#include "engine/pictures/pictureprobe.h"
#include "engine/shapes/lineshape.h"
#include "engine/shapes/metafileshape.h"
#include "engine/shapes/polygonshape.h"
#include "engine/storage/xmlfactory.h"
#include "engine/text/polygontext.h"
#include "engine/text/projectivetext.h"
#include "engine/text/textshape.h"
#include "engine/text/transformtext.h"
#include "panels/shapedefaults.h"
#include "platform/core/exception.h"
#include "platform/core/finally.h"
#include "platform/gfx/bitmap32.h"
#include "platform/xml/packedxml.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>

namespace {

const QString BackgroundName = QStringLiteral("BackGr");
const QString ObjectRootName = QStringLiteral("NowyShape");

void Apply(const std::function<void(TdtpShape &)> &Applier, TdtpShape &Shape) {
  if (Applier) Applier(Shape);
}

// The slash is added because absolutePath gives none: "/a/b/c.png" becomes "/a/b/", the same form
// as the folders the constructor sets.
QString FolderOf(const QString &File) { return QFileInfo(File).absolutePath() + QLatin1Char('/'); }

// 1 Sunday .. 7 Saturday as a weekday value; Monday for anything else.
TDayOfWeek WeekdayOf(int FirstDay) { return FirstDay >= 1 && FirstDay <= 7 ? TDayOfWeek((FirstDay + 5) % 7) : dwMonday; }

// Loads a picture into a new photo as Add Image does: the whole picture cropped, 1 mm per
// 1000 pixels, keeping its aspect.
void LoadPhoto(TdtpCropBitmap &Photo, const QString &File, const TdtpPage *Page, float Dpi) {
  Photo.SetPreserveAspect(true);
  // Without a page the load gets 0 for both page sizes.
  Photo.Image()->LoadFromFile(File, Page ? Page->GetPageWidth() : 0, Page ? Page->GetPageHeight() : 0, Dpi);
  int w = 0, h = 0;
  {
    // The access object lives only inside this block, so it is gone before the shape is changed
    // below. If it gives no picture, both sizes stay 0 and the crop becomes empty, which
    // acShapeAddBitmapExecute tests for.
    TdtpBitmapAccess access(*Photo.Image());
    if (access) w = access->Width(), h = access->Height();
  }
  Photo.SetCropRect(TRect{0, 0, w, h});
  Photo.SetName(QStringLiteral("Photo"));
  // The cast comes before the division, so fractions survive: 1500 pixels give 1.5, where an
  // integer division would give 1.
  Photo.SetDocWidth(float(w) / 1000);
  Photo.SetDocHeight(float(h) / 1000);
  Photo.StoreAspect();
  Photo.SetPreserveAspect(true);
}

// Takes a background shape's bounds and locks it in place.
void MakeBackground(TdtpShape &Shape, const TdtpPage &Page) {
  Shape.SetBounds(0, 0, Page.GetPageWidth(), Page.GetPageHeight());
  // This name is the mark by which a later background command recognises the shape at index 0 and
  // replaces it.
  Shape.SetName(BackgroundName);
  Shape.SetAllowSelect(true);
  Shape.SetAllowResize(false);
  Shape.SetAllowMove(false);
  Shape.SetAllowRotate(false);
}

} // namespace

// The five lambdas fill TShapeDefaults by position: text, memo, polygon, calendar list, calendar
// grid. The fields all have the same type, so a changed order would still compile and give shapes
// the wrong defaults.
TShapeDefaults PanelShapeDefaults() {
  return {[](TdtpShape &S) { ApplyTextShapeDefaults(&S); }, [](TdtpShape &S) { ApplyMemoShapeDefaults(&S); },
          [](TdtpShape &S) { ApplyPolygonShapeDefaults(&S); }, [](TdtpShape &S) { ApplyCalendarListDefaults(&S); },
          [](TdtpShape &S) { ApplyCalendarGridDefaults(&S); }};
}

// Counts characters and does not look for the dot, so it suits names ending in a dot and three
// letters: "star.jpg" with ".qbw" gives "star.qbw". A name shorter than four characters is kept
// whole and only gets the extension added.
QString SwapExtension(const QString &Name, const QString &Extension) {
  return (Name.size() >= 4 ? Name.left(Name.size() - 4) : Name) + Extension;
}

// Document, Host and State are kept as references, so they must outlive this object.
TInsertCommands::TInsertCommands(TdtpDocument &Document, TInsertHost &Host, TEditState &State,
                                 const QString &ProgramFolder, const QString &SettingsFolder)
    : ClipartsFolder(ProgramFolder + QStringLiteral("cliparts/")),
      BackgroundsFolder(ProgramFolder + QStringLiteral("backgrounds/")),
      ProgramObjectsFolder(ProgramFolder + QStringLiteral("objects/")),
      UserObjectsFolder(SettingsFolder + QStringLiteral("objects/")), FDocument(Document), FHost(Host), FState(State) {}

// Compares the name with each known command and returns nullptr when none fits. Draw tells Execute
// whether the shape is drawn by a drag or placed by a click. In each branch the order around Apply
// matters: a value set before it can be replaced by the panel's last-used values, while one set
// after it holds.
std::unique_ptr<TdtpShape> TInsertCommands::NewShape(const QString &A, bool &Draw) {
  Draw = false;
  auto text = [this](TdtpTextBaseShape &T) { T.SetText(DefaultText); };
  if (A == QStringLiteral("acShapeAddPolygonText") || A == QStringLiteral("acShapeAddCurvedText")) {
    auto s = std::make_unique<TdtpCurvedText>();
    text(*s);
    const bool curved = A == QStringLiteral("acShapeAddCurvedText");
    if (!curved) s->SetName(QStringLiteral("Text"));
    // Straight text is the same class as curved text with an angle of 0.
    s->SetCurveAngle(curved ? 10 : 0);
    Apply(Defaults.ApplyTextShapeDefaults, *s);
    return s;
  }
  if (A == QStringLiteral("acShapeAddWavyText")) {
    auto s = std::make_unique<TdtpWavyText>();
    text(*s);
    s->SetName(QStringLiteral("Text"));
    // Size and wave come before the defaults here, so the applier may still replace them.
    s->SetFontSize(8);
    s->WaveX().SetWaveLength(20);
    s->WaveX().SetAmplitude(2);
    Apply(Defaults.ApplyTextShapeDefaults, *s);
    return s;
  }
  if (A == QStringLiteral("acShapeAddProjectiveText")) {
    auto s = std::make_unique<TdtpProjectiveText>();
    text(*s);
    Apply(Defaults.ApplyTextShapeDefaults, *s);
    // Set after the defaults, so a new projective text starts with these sizes whatever the
    // applier chose.
    s->SetFontSize(24);
    s->SetDocHeight(20);
    s->SetDocWidth(90);
    return s;
  }
  if (A == QStringLiteral("acShapeAddText")) {
    auto s = std::make_unique<TdtpTextShape>();
    text(*s);
    s->SetName(QStringLiteral("Text"));
    s->SetShowHint(true);
    Apply(Defaults.ApplyTextShapeDefaults, *s);
    return s;
  }
  if (A == QStringLiteral("acShapeAddMemo")) {
    auto s = std::make_unique<TdtpPolygonMemo>();
    s->SetFontSize(16);
    s->SetText(DefaultMemoText);
    s->SetShowHint(true);
    Apply(Defaults.ApplyMemoShapeDefaults, *s);
    return s;
  }
  if (A == QStringLiteral("acShapeAddLine")) {
    Draw = true;
    return std::make_unique<TdtpLineShape>();
  }
  if (A == QStringLiteral("acShapeAddPolyline")) {
    auto s = std::make_unique<TdtpPolygonShape>();
    Apply(Defaults.ApplyPolygonShapeDefaults, *s);
    return s;
  }
  if (A == QStringLiteral("acShapeAddFreehand")) {
    auto s = std::make_unique<TdtpFreehandShape>();
    Apply(Defaults.ApplyPolygonShapeDefaults, *s);
    // Follows the polygon defaults on purpose: a fill they switch on is switched off again for a
    // freehand line.
    s->SetUseFill(false);
    s->SetDrawing(true);
    FHost.SetStatusText(QStringLiteral("[Enter] = Terminate, [Space] = Close + Terminate, [Esc] = Cancel"));
    return s;
  }
  // Stays null unless one of the five closed figures below matches, which lets them share the
  // final steps.
  std::unique_ptr<TdtpPolygonShape> vector;
  if (A == QStringLiteral("acShapeAddEllipse")) vector = std::make_unique<TdtpEllipseShape>();
  else if (A == QStringLiteral("acShapeAddRectangle")) vector = std::make_unique<TdtpRectangleShape>();
  else if (A == QStringLiteral("acShapeAddTriangle")) vector = std::make_unique<TdtpTriangleShape>();
  else if (A == QStringLiteral("acShapeAddRoundRect")) {
    auto r = std::make_unique<TdtpRoundRectShape>();
    r->SetCornerWidth(3);
    r->SetCornerHeight(3);
    vector = std::move(r);
  } else if (A == QStringLiteral("acShapeAddStar")) {
    vector = std::make_unique<TdtpStarShape>();
    vector->SetDocWidth(1);
    vector->SetDocHeight(1);
    vector->SetPreserveAspect(true);
    vector->SetUseOutline(false);
  }
  if (vector) {
    // Only these five figures are remembered here for acShapeExecute; a line, polyline or freehand
    // leaves the earlier choice in place.
    LastShapeAction = A;
    FHost.UpdateActionStates();
    Apply(Defaults.ApplyPolygonShapeDefaults, *vector);
    Draw = true;
    return vector;
  }
  if (A == QStringLiteral("acShapeAddCalendar") || A == QStringLiteral("acShapeAddCalendarH")) {
    auto s = std::make_unique<TdtpCalendarListShape>();
    const bool horizontal = A == QStringLiteral("acShapeAddCalendarH");
    s->SetName(horizontal ? QStringLiteral("Calendar H") : QStringLiteral("Calendar V"));
    Apply(Defaults.ApplyCalendarListDefaults, *s);
    // Changes single bits and keeps the rest of what the defaults set. Horizontal sets 0x200 and
    // clears 0x080, so 0x0C0 becomes 0x240; vertical only adds 0x400, so 0x0C0 becomes 0x4C0.
    if (horizontal) s->SetShowOptions(uint16_t((s->GetShowOptions() | 0x200) & ~0x080));
    else s->SetShowOptions(uint16_t(s->GetShowOptions() | 0x400));
    s->SetCellWidth(4);
    s->SetCellHeight(horizontal ? 3 : 4);
    return s;
  }
  if (A == QStringLiteral("acShapeAddCalendarSQ")) {
    auto s = std::make_unique<TdtpCalendarShape>();
    s->SetName(QStringLiteral("Calendar SQ"));
    // WeekdayOf moves the setting to a week counted from 0: 1 gives (1 + 5) % 7 = 6, 2 gives 0 and
    // 7 gives 5. The grid defaults are applied afterwards and may change it.
    s->SetFirstDayOfWeek(WeekdayOf(FHost.FirstDay()));
    Apply(Defaults.ApplyCalendarGridDefaults, *s);
    // Drawn as a rectangle on the page; a click gives it its default size.
    Draw = true;
    return s;
  }
  return nullptr;
}

bool TInsertCommands::Execute(const QString &Action) {
  // Pictures need a dialog and a load, so they do not pass through NewShape. The true result says
  // that the name was recognised, not that a picture was chosen.
  if (Action == QStringLiteral("acShapeAddBitmap")) {
    FState.InsertPending = true;
    acShapeAddBitmapExecute();
    return true;
  }
  bool draw = false;
  FState.InsertPending = true;
  std::unique_ptr<TdtpShape> shape = NewShape(Action, draw);
  if (!shape) {
    // An unknown name starts no insert, so the flag raised before NewShape is taken back.
    FState.InsertPending = false;
    return false;
  }
  // The prefix covers the list calendars and the "SQ" one alike.
  const bool calendar = Action.startsWith(QStringLiteral("acShapeAddCalendar"));
  if (draw) FDocument.BeginDrawShape(std::move(shape));
  else FDocument.BeginInsertShape(std::move(shape));
  if (calendar || Action == QStringLiteral("acShapeAddEllipse")) FHost.UpdateActionStates();
  return true;
}

void TInsertCommands::acShapeExecute() {
  Execute(LastShapeAction.isEmpty() ? QStringLiteral("acShapeAddRectangle") : LastShapeAction);
}

// Folder is both the start folder and a result. It changes only once an existing file has been
// picked, so a cancelled dialog leaves it as it was.
QString TInsertCommands::ChoosePicture(QString &Folder) {
  std::unique_ptr<TdtpPictureOpenDialog> dialog = FHost.CreatePictureOpenDialog();
  if (!dialog) return QString();
  dialog->SetInitialDir(Folder);
  if (!dialog->Execute()) return QString();
  const QString file = dialog->GetFileName();
  if (file.isEmpty() || !QFileInfo(file).isFile()) return QString();
  Folder = FolderOf(file);
  return file;
}

// Turns a failed load into a message and a false result, so callers can simply return. Running out
// of memory is handled the same way but with an empty reason; exceptions of other kinds pass
// through to the caller.
bool TInsertCommands::LoadsPicture(const QString &File, const std::function<void()> &Load) {
  QString reason;
  try {
    Load();
    return true;
  } catch (const Exception &e) {
    reason = e.Message();
  } catch (const std::bad_alloc &) {
  }
  FHost.Message(PictureUnreadableText(File, reason), TMsgDlgType::mtError, mbOK);
  return false;
}

void TInsertCommands::acShapeAddBitmapExecute() {
  const QString file = ChoosePicture(ClipartsFolder);
  if (file.isEmpty()) return;
  // Upper case makes the comparison below ignore case, so "logo.emf" also takes the metafile path.
  const QString ext = QFileInfo(file).suffix().toUpper();
  if (ext == QStringLiteral("WMF") || ext == QStringLiteral("EMF")) {
    auto clipart = std::make_unique<TdtpExposedMetafile>();
    clipart->SetName(QStringLiteral("Clipart"));
    if (!LoadsPicture(file, [&] { clipart->Image().LoadFromFile(file, 0, 0, 0); })) return;
    FDocument.BeginDrawShape(std::move(clipart));
    return;
  }
  auto photo = std::make_unique<TdtpCropBitmap>();
  // A file that gives no picture is said so and inserts nothing.
  if (!LoadsPicture(file, [&] {
        LoadPhoto(*photo, file, FDocument.GetCurrentPage(), FHost.PictureLoadDpi());
        // Thrown inside the callback so that an empty picture takes the same message path as an
        // unreadable one. A load that gave no pixels left a crop of 0 to 0, which meets this test.
        if (photo->CropRect().Right <= photo->CropRect().Left) throw EInvalidFile(QStringLiteral("The picture is empty"));
      }))
    return;
  FDocument.BeginDrawShape(std::move(photo));
}

void TInsertCommands::acshapeaddbackgroundExecute(bool EditorRefreshing) {
  if (EditorRefreshing) return;
  FDocument.ClearSelection();
  const TdtpPage *page = FDocument.GetCurrentPage();
  // Works on a copy, so the remembered folder changes only when a file was chosen and there is a
  // page to put it on.
  QString folder = BackgroundsFolder;
  const QString file = ChoosePicture(folder);
  if (file.isEmpty() || !page) return;
  BackgroundsFolder = folder;
  TdtpShape *shape = nullptr;
  if (!LoadsPicture(file, [&] { shape = PlacePictureBackground(FDocument, file, FHost.PictureLoadDpi()); })) return;
  FDocument.ClearSelection();
  FHost.ShapeInsertClosed(shape);
}

// Loads and prepares the new photo completely before touching the old background, so a load that
// throws leaves the page's shapes as they were.
TdtpShape *PlacePictureBackground(TdtpDocument &Document, const QString &File, float Dpi) {
  const TdtpPage *page = Document.GetCurrentPage();
  if (!page) return nullptr;
  auto photo = std::make_unique<TdtpCropBitmap>();
  LoadPhoto(*photo, File, page, Dpi);
  MakeBackground(*photo, *page);
  // Comes after MakeBackground, which replaces the size from the load with the page's, so the
  // centred crop is asked for at the final size.
  photo->SetCropRect(photo->GetCenteredCropRect());
  // Looks at index 0 alone. A shape there with another name is kept, and the background goes in at
  // the index before it.
  if (TdtpShape *old = Document.Shapes(0); old && old->GetName() == BackgroundName) Document.RemoveShape(old);
  // The plain pointer is taken before the move, because the unique_ptr is empty afterwards.
  TdtpShape *shape = photo.get();
  Document.InsertShape(0, std::move(photo));
  shape->InvalidateScreen();
  return shape;
}

void TInsertCommands::acAddColorBackgroundExecute(bool EditorRefreshing) {
  if (EditorRefreshing) return;
  FDocument.ClearSelection();
  const TdtpPage *page = FDocument.GetCurrentPage();
  if (!page) return;
  auto rect = std::make_unique<TdtpRectangleShape>();
  MakeBackground(*rect, *page);
  rect->SetOutlineWidth(0);
  rect->SetUseOutline(false);
  // Picture and colour backgrounds share one name, so each replaces the other.
  if (TdtpShape *old = FDocument.Shapes(0); old && old->GetName() == BackgroundName) FDocument.RemoveShape(old);
  TdtpShape *shape = rect.get();
  FDocument.InsertShape(0, std::move(rect));
  FHost.ShapeInsertClosed(shape);
}

// ---- Object files -------------------------------------------------------------------------

void WriteObjectFile(TdtpShape &Shape, const QString &FileName) {
  std::unique_ptr<TNativeXml> xml = CreateXmlDocument(ObjectRootName);
  Shape.SaveToXml(xml->Root());
  // The preview: 200 x 200 pixels and a border of 15 on white.
  if (std::unique_ptr<TBitmap32> render = Shape.RenderToBitmap(200, 200, TDeviceType::dtScreen, 15)) {
    QImage preview(render->Width(), render->Height(), QImage::Format_ARGB32);
    // JPEG has no transparency, so the render is drawn over an opaque white ground. The image is
    // as large as the render, 200 + 2 x 15 = 230 pixels when the border is added on each side.
    preview.fill(Qt::white);
    {
      // The inner block ends the painter before the image is copied into the bitmap.
      QPainter p(&preview);
      p.drawImage(0, 0, render->AsQImage());
    }
    TBitmap32 bitmap;
    bitmap.Assign(preview);
    SaveImage(SwapExtension(FileName, QStringLiteral(".jpg")), &bitmap);
  }
  // Runs whether or not there was a render, so a shape without a preview is still saved.
  WritePackedXml(*xml, FileName);
}

std::unique_ptr<TdtpShape> ReadObjectFile(const QString &FileName, qint64 MaxSize) {
  std::unique_ptr<TNativeXml> xml = CreateXmlDocument(QString());
  xml->Clear();
  ReadPackedXml(*xml, FileName, ObjectRootName, MaxSize);
  TXmlNode *root = xml->Root();
  // The class must be known before anything else can be read: the registry creates an empty shape
  // for the stored name, and LoadFromXml then fills it from the same root.
  std::unique_ptr<TdtpShape> shape = ShapeRegistryLookup(root->ReadString(u"ClassName")).Create();
  shape->LoadFromXml(root);
  return shape;
}

void TInsertCommands::acSaveShapeToFileExecute() {
  TdtpShape *shape = FDocument.Selection(0);
  if (!shape) return;
  QDir().mkpath(UserObjectsFolder);
  QString name = FHost.ChooseObjectSaveName(UserObjectsFolder);
  if (name.isEmpty()) return;
  // WriteObjectFile cuts four characters to name the preview, so a name needs its extension first:
  // a bare "star" would give ".jpg", while "star.qbw" gives "star.jpg".
  if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".qbw");
  // Set up before the first progress call, so the progress is ended even when writing throws.
  TFinally done([this] { FHost.SaveProgress(1, 10); });
  FHost.SaveProgress(0, 10);
  FDocument.SetFocusedShape(shape);
  FHost.SaveProgress(0.5f, 5);
  WriteObjectFile(*shape, name);
  FHost.SaveProgress(0.9f, 9);
}

void TInsertCommands::AddMoreObjectClick() {
  const QString file = FHost.ChooseObjectFile({ProgramObjectsFolder, UserObjectsFolder});
  if (!file.isEmpty()) InsertObjectFromFile(file);
}

TdtpEffectShape *TInsertCommands::StyleTarget(int Target) const {
  // 1000 stands for the focused shape and other values are indexes into Shapes. The casts give
  // null for a shape that takes no effects, which callers treat as nothing to do.
  if (Target == FocusedTarget) return FDocument.HasSelection() ? dynamic_cast<TdtpEffectShape *>(FDocument.GetFocusedShape()) : nullptr;
  return dynamic_cast<TdtpEffectShape *>(FDocument.Shapes(Target));
}

void TInsertCommands::ApplyLookFile(bool (*Apply)(TdtpEffectShape &, const QString &), const QString &FileName,
                                    int Target) {
  TdtpEffectShape *shape = StyleTarget(Target);
  if (!shape) return;
  // Raised only once a target is found, and lowered by the guard on the next line even if the file
  // raises an error.
  FState.ApplyingFile = true;
  TFinally done([this] { FState.ApplyingFile = false; });
  Apply(*shape, FileName);
}

void TInsertCommands::ApplyStyleFile(const QString &FileName, int Target) {
  // The leading :: picks the free function; without it the name would mean this member.
  ApplyLookFile(&::ApplyStyleFile, FileName, Target);
}

void TInsertCommands::ApplyTextEffectFile(const QString &FileName, int Target) {
  ApplyLookFile(&::ApplyTextEffectFile, FileName, Target);
}

void TInsertCommands::InsertObjectFromFile(const QString &FileName) {
  FState.ApplyingFile = true;
  FDocument.BeginUndo();
  // Also when the file is bad: the group closes and the flag clears before the error leaves.
  TFinally close([this] {
    FDocument.EndUndo();
    FState.ApplyingFile = false;
  });
  // A preview picked in a browser leads to its object: "star.jpg" becomes "star.qbw", and a ".qbw"
  // name stays the same.
  const QString file = SwapExtension(FileName, QStringLiteral(".qbw"));
  if (!QFileInfo(file).isFile()) return;
  std::unique_ptr<TdtpShape> shape = ReadObjectFile(file, MaxObjectSize);
  // Set after the read, so a file that raises an error does not leave an insert pending.
  FState.InsertPending = true;
  FDocument.BeginInsertShape(std::move(shape));
}
