// TdtpPage: settings, defaults, snapping, naming, guides and page XML.

#include "engine/document/page.h"

#include "engine/document/rsruler.h"
#include "platform/core/numeric.h"
#include "platform/xml/xmlnode.h"

#include <QMouseEvent>
#include <algorithm>
#include <cmath>

// Keeps one page's settings, guides and stored thumbnail, and reads and writes them as XML around
// the base shape's own data. The effective getters go through FollowsDefaults, which may load the
// page first and then picks either the document's defaults or the page's own fields. Size changes
// are passed on to the guides, and marking the page modified also marks its thumbnail out of date.
// Guide dragging runs as begin, move and end, sharing FDraggedGuide and FGuideDrag, whether or not
// a ruler started it. Loading checks the shape count and the guide list before it touches the
// page.
ORV_DEFINE_SHAPE_CLASS(TdtpPage, TdtpShape)

void RegisterPageClasses() { ShapeRegistryAdd(TdtpPage::StaticClass()); }

namespace {

const QString PageGuidesElement = QStringLiteral("PageGuides");

// Reads a number that is certain to fit a float. NaN, infinities and doubles outside the float
// range give Default, so one bad attribute cannot spread through later arithmetic.
float ReadFinite(const TXmlNode &Node, QStringView Name, float Default) {
  double v = Node.ReadFloat(Name, Default);
  // The limit lies just under the largest float, about 3.4028e38. A stored 1e39 is a finite double
  // but would overflow in the conversion below, so it gives Default.
  if (!std::isfinite(v) || std::fabs(v) > 3.4e38) return Default;
  return float(v);
}

} // namespace

// A shape's built-in children are filled again by the first "Shape" elements of its element.
int TSavedShapeCounter::BuiltIn(const TShapeClassInfo &Class) {
  // Creating a shape just to count its locked children is costly, so the answer is kept per class,
  // keyed by the address of the class info. The key is a plain pointer, so the class info must
  // outlive the counter.
  auto it = FKnown.find(&Class);
  if (it != FKnown.end()) return it->second;
  const std::unique_ptr<TdtpShape> made = Class.Create();
  int children = 0;
  for (int i = 0; i < made->GetShapeCount(); ++i) children += made->GetShapes(i)->Locked();
  return FKnown.emplace(&Class, children).first->second;
}

// Walks the saved elements recursively without creating the shapes they describe, apart from one
// sample per class made by BuiltIn.
int64_t TSavedShapeCounter::Below(const TXmlNode &Node, int BuiltIn, int Depth) {
  int64_t count = 0;
  int index = 0;
  for (int i = 0; i < Node.NodeCount(); ++i) {
    const TXmlNode *e = Node.Nodes(i);
    if (e->ElementType() != xeElement || e->Name() != QLatin1String("Shape")) continue;
    // With BuiltIn 2 and three "Shape" elements, index runs 0, 1, 2 and only the third is counted.
    // Shapes nested inside the first two still count through the recursion below.
    if (index++ >= BuiltIn) ++count;
    // Bounds the recursion on deeply nested input. Elements at the last level are counted, but not
    // what they hold.
    if (Depth < MaxShapeNesting)
      count += Below(*e, this->BuiltIn(ShapeRegistryLookup(e->ReadString(u"ClassName"))), Depth + 1);
  }
  return count;
}

int64_t CountPageShapes(const TdtpShape &Shape) {
  int64_t count = 0;
  for (int i = 0; i < Shape.GetShapeCount(); ++i) {
    const TdtpShape &child = *Shape.GetShapes(i);
    // A locked child adds nothing itself, yet its descendants are still visited, which matches how
    // TSavedShapeCounter treats built-in children.
    count += (child.Locked() ? 0 : 1) + CountPageShapes(child);
  }
  return count;
}

// FGuides has to exist before the body runs, because the size setters called there use it through
// FitToPage.
TdtpPage::TdtpPage() : FGuides(std::make_unique<TdtpPageGuides>(this)) {
  SetDocWidth(210.0f);
  SetDocHeight(297.0f);
  // Sizing marks the shape modified; a new page has no thumbnail to be out of date.
  FThumbnailDirty = false;
}

TdtpPage::~TdtpPage() = default;

// ---------------------------------------------------------------------------------------
// Effective values

bool TdtpPage::FollowsDefaults() const { return PageDocument() && GetIsDefaultPage(); }

// The flag is part of the page's XML, so an unloaded page must be read before it can answer.
// Through FollowsDefaults, even a plain getter such as GetGridColor can therefore trigger a load
// when the page has a document.
bool TdtpPage::GetIsDefaultPage() const {
  EnsureLoaded();
  return FIsDefaultPage;
}

TColor TdtpPage::GetGridColor() const { return FollowsDefaults() ? PageDocument()->DefaultGridColor() : FGridColor; }
float TdtpPage::GetGridSize() const { return FollowsDefaults() ? PageDocument()->DefaultGridSize() : FGridSize; }
float TdtpPage::GetMarginLeft() const { return FollowsDefaults() ? PageDocument()->DefaultMarginLeft() : FMarginLeft; }
float TdtpPage::GetMarginTop() const { return FollowsDefaults() ? PageDocument()->DefaultMarginTop() : FMarginTop; }
float TdtpPage::GetMarginRight() const {
  return FollowsDefaults() ? PageDocument()->DefaultMarginRight() : FMarginRight;
}
float TdtpPage::GetMarginBottom() const {
  return FollowsDefaults() ? PageDocument()->DefaultMarginBottom() : FMarginBottom;
}
TColor TdtpPage::GetPageColor() const { return FollowsDefaults() ? PageDocument()->DefaultPageColor() : FPageColor; }

int TdtpPage::GetPageIndex() const {
  TdtpPageDocument *d = PageDocument();
  return d ? d->IndexOfPage(this) : -1;
}

bool TdtpPage::GetShowMargins() const {
  TdtpPageDocument *d = PageDocument();
  return d && d->ShowMargins();
}

TdtpHelperMethodType TdtpPage::GetHelperMethod() const {
  TdtpPageDocument *d = PageDocument();
  return d ? d->HelperMethod() : TdtpHelperMethodType::hmNone;
}

void TdtpPage::SetGridSize(float Value) {
  if (Value == GetGridSize()) return;
  // This must come before the assignment below: leaving the defaults copies the document's grid
  // size into FGridSize and would overwrite the new Value.
  SetIsDefaultPage(false);
  FGridSize = Value;
  Refresh();
  Changed();
}

void TdtpPage::SetIsDefaultPage(bool Value) {
  TdtpPageDocument *d = PageDocument();
  if (!d || Value == GetIsDefaultPage()) return;
  // Only clearing the flag copies values. Setting it leaves the own fields as they are, hidden
  // behind the document's defaults until the flag is cleared, when they are overwritten.
  if (!Value) {
    FMarginLeft = d->DefaultMarginLeft();
    FMarginTop = d->DefaultMarginTop();
    FMarginRight = d->DefaultMarginRight();
    FMarginBottom = d->DefaultMarginBottom();
    FGridColor = d->DefaultGridColor();
    FGridSize = d->DefaultGridSize();
    FPageColor = d->DefaultPageColor();
  }
  FIsDefaultPage = Value;
}

// Leaves FIsDefaultPage alone, so on a page that follows the defaults these values have no visible
// effect. Calling SetIsDefaultPage(false) afterwards would replace them with the defaults, so
// clear the flag first.
void TdtpPage::SetOwnSettings(float MarginLeft, float MarginTop, float MarginRight, float MarginBottom, float GridSize,
                              TColor GridColor, TColor PageColor) {
  FMarginLeft = MarginLeft;
  FMarginTop = MarginTop;
  FMarginRight = MarginRight;
  FMarginBottom = MarginBottom;
  FGridSize = GridSize;
  FGridColor = GridColor;
  FPageColor = PageColor;
}

// ---------------------------------------------------------------------------------------
// Loading and placement

void TdtpPage::EnsureLoaded() const {
  // The document marks a page loaded before reading it, so accessors called during the read return
  // here instead of starting a second load.
  if (FLoaded) return;
  TdtpPageDocument *d = PageDocument();
  if (!d) return;
  int index = d->IndexOfPage(this);
  // A page the document does not list cannot be read from its archive.
  if (index < 0) return;
  d->LoadPage(index);
  // The document marks the page loaded; a document that failed to must not make every
  // accessor try again.
  FLoaded = true;
}

void TdtpPage::SetPageOrigin(float Left, float Top) {
  FDocLeft = Left;
  FDocTop = Top;
}

// ---------------------------------------------------------------------------------------
// Shape overrides

TFloatPoint TdtpPage::SnapPoint(TFloatPoint P) const {
  const double g = GetGridSize();
  // Written as a negated comparison so that a NaN grid is caught along with zero and negative
  // ones; each leaves the point unsnapped and avoids the division.
  if (!(g > 0)) return P;
  // Each coordinate goes to the nearest multiple of the grid: with a grid of 5, 12.6 / 5 is 2.52,
  // which rounds to 3 and gives 15.
  return TFloatPoint{float(g * Round(double(P.X) / g)), float(g * Round(double(P.Y) / g))};
}

QString TdtpPage::GetName() const {
  if (!FName.isEmpty()) return FName;
  // Unnamed pages show their one-based position, so the name changes when pages are reordered.
  // Without a document the index is -1 and the name is "0".
  return QString::number(GetPageIndex() + 1);
}

void TdtpPage::SetDocWidth(float Value) {
  TdtpShape::SetDocWidth(Value);
  // FitToPage takes the height first, then the width.
  FGuides->FitToPage(FDocHeight, FDocWidth);
}

void TdtpPage::SetDocHeight(float Value) {
  TdtpShape::SetDocHeight(Value);
  FGuides->FitToPage(FDocHeight, FDocWidth);
}

void TdtpPage::SetModified(bool Value) {
  TdtpShape::SetModified(Value);
  // Clearing the modified state does not make an old thumbnail current, so False leaves the flag
  // alone.
  if (Value) FThumbnailDirty = true;
}

void TdtpPage::SetBoundsAngle(float Left, float Top, float Width, float Height, float Angle) {
  TdtpShape::SetBoundsAngle(Left, Top, Width, Height, Angle);
  TdtpPageDocument *d = PageDocument();
  // Only the current page affects the virtual size, and it is left alone while the document
  // prints.
  if (d && d->GetCurrentPage() == this && !d->IsPrinting()) d->UpdateVirtualSize();
}

// ---------------------------------------------------------------------------------------
// Page XML

void TdtpPage::SaveToXml(TXmlNode *Node) {
  if (!Node) return;
  TXmlNode &n = *Node;
  // Reads the field directly, so saving does not trigger a load. The default given here has to
  // agree with the one LoadFromXml uses.
  n.WriteBool(QStringLiteral("IsDefaultPage"), FIsDefaultPage, true);
  if (!FIsDefaultPage) {
    n.WriteFloat(QStringLiteral("MarginLeft"), FMarginLeft);
    n.WriteFloat(QStringLiteral("MarginTop"), FMarginTop);
    n.WriteFloat(QStringLiteral("MarginRight"), FMarginRight);
    n.WriteFloat(QStringLiteral("MarginBottom"), FMarginBottom);
    n.WriteFloat(QStringLiteral("GridSize"), FGridSize);
    n.WriteColor(QStringLiteral("GridColor"), FGridColor, TColor(0xFFFFC0));
    n.WriteColor(QStringLiteral("PageColor"), FPageColor, TColor(0xFFFFFF));
    n.WriteFloat(QStringLiteral("PageWidth"), FDocWidth);
    n.WriteFloat(QStringLiteral("PageHeight"), FDocHeight);
  }
  if (FGuides->GetCount() > 0) {
    TXmlNode *g = n.NodeFindOrCreate(PageGuidesElement);
    g->WriteInteger(QStringLiteral("Cnt"), FGuides->GetCount());
    for (int i = 0; i < FGuides->GetCount(); ++i) {
      const TdtpGuide &guide = *FGuides->GetGuide(i);
      TXmlNode *e = g->NodeFindOrCreate(QString::number(i));
      e->WriteFloat(QStringLiteral("SPX"), guide.StartPoint.X);
      e->WriteFloat(QStringLiteral("SPY"), guide.StartPoint.Y);
      e->WriteFloat(QStringLiteral("EPX"), guide.EndPoint.X);
      e->WriteFloat(QStringLiteral("EPY"), guide.EndPoint.Y);
    }
  }
  TdtpShape::SaveToXml(Node);
}

void TdtpPage::LoadFromXml(TXmlNode *Node) {
  if (!Node) throw EShapeError(QStringLiteral("XML node is not assigned"));
  // A page of more shapes than any real one is refused before a shape is made: hundreds of
  // thousands of them would take gigabytes and make every hit test crawl.
  if (TSavedShapeCounter().Below(*Node, 0) > MaxPageShapes)
    throw EInvalidFile(QStringLiteral("The page holds more than %1 shapes").arg(MaxPageShapes));
  // The guides are checked before anything changes, so a page with a corrupt guide list is
  // refused as a whole and stays as it was.
  std::vector<TdtpGuide> guides;
  TXmlNode *guideNode = Node->NodeByName(PageGuidesElement);
  if (guideNode && guideNode->ElementType() == xeElement) guides = ReadGuideList(*guideNode);

  TdtpShape::LoadFromXml(Node);
  TXmlNode &n = *Node;
  FIsDefaultPage = n.ReadBool(u"IsDefaultPage", true);
  if (!FIsDefaultPage) {
    // A missing or unusable number becomes 0, not the constructor's 10 for margins or 5 for the
    // grid. A grid of 0 turns snapping off.
    FMarginLeft = ReadFinite(n, u"MarginLeft", 0);
    FMarginTop = ReadFinite(n, u"MarginTop", 0);
    FMarginRight = ReadFinite(n, u"MarginRight", 0);
    FMarginBottom = ReadFinite(n, u"MarginBottom", 0);
    FGridSize = ReadFinite(n, u"GridSize", 0);
    FGridColor = n.ReadColor(u"GridColor", TColor(0xFFFFC0));
    FPageColor = n.ReadColor(u"PageColor", TColor(0xFFFFFF));
    SetPageWidth(ReadFinite(n, u"PageWidth", 0));
    SetPageHeight(ReadFinite(n, u"PageHeight", 0));
  }
  // Added after the page size is set, so the FitToPage calls made by the size setters do not touch
  // them. AddGuide's orientation does not matter here, since SetGuide replaces both end points.
  for (const TdtpGuide &g : guides) {
    int i = FGuides->AddGuide(false);
    FGuides->SetGuide(i, g.StartPoint, g.EndPoint);
  }
  if (TdtpPageDocument *d = PageDocument()) FGuides->SetColor(d->GuideColor());
  // Must stay last: the size setters above mark the page modified, and with it the thumbnail out
  // of date.
  FThumbnailDirty = false;
}

// ---------------------------------------------------------------------------------------
// Guide dragging

bool TdtpPage::BeginGuideDrag(TFloatPoint P) {
  int index = -1;
  if (TdtpGuide *g = FGuides->GuideAt(P, &index)) {
    if (TdtpPageDocument *d = PageDocument()) d->SetScreenCursor(g->StartPoint.Y == g->EndPoint.Y ? -39 : -40);
    FDraggedGuide = index;
    FGuideDrag = true;
  }
  return FGuideDrag;
}

void TdtpPage::RepaintDraggedGuide() {
  TdtpPageDocument *d = PageDocument();
  const TdtpGuide *g = FGuides->GetGuide(FDraggedGuide);
  if (!d || !g) return;
  // The control's buffer is painted afresh for every repaint, guides included, so the line's
  // strip of the screen is repainted at the old place and again at the new one.
  const TFloatPoint a = ShapeToScreen(g->StartPoint), b = ShapeToScreen(g->EndPoint);
  // Converting a float outside the int range is undefined, and a large zoom can push a guide's
  // ends far off the screen.
  auto clamp = [](float V) { return int(std::clamp(V, -1e6f, 1e6f)); };
  // A guide has no thickness, so the strip is widened around it: a vertical line at x = 100
  // repaints from 98 to 103. Taking the minimum and maximum makes the order of the ends
  // irrelevant.
  const TRect r{clamp(std::min(a.X, b.X)) - 2, clamp(std::min(a.Y, b.Y)) - 2, clamp(std::max(a.X, b.X)) + 3,
                clamp(std::max(a.Y, b.Y)) + 3};
  d->FlushControlRect(r);
}

void TdtpPage::MoveGuide(TFloatPoint P) {
  TdtpGuide *g = FGuides->GetGuide(FDraggedGuide);
  if (!g) return;
  RepaintDraggedGuide();
  // Only the coordinate across the guide comes from P; the line is stretched over the whole page
  // again. On a 210 x 297 page, a vertical guide moved to (40, 12) runs from (40, 0) to (40, 297).
  if (g->StartPoint.Y != g->EndPoint.Y)
    FGuides->SetGuide(FDraggedGuide, TFloatPoint{P.X, 0}, TFloatPoint{P.X, FDocHeight});
  else
    FGuides->SetGuide(FDraggedGuide, TFloatPoint{0, P.Y}, TFloatPoint{FDocWidth, P.Y});
  RepaintDraggedGuide();
}

void TdtpPage::EndGuideDrag() {
  if (TdtpGuide *g = FGuides->GetGuide(FDraggedGuide)) {
    const bool vertical = g->StartPoint.Y != g->EndPoint.Y;
    // A guide exactly on the page's edge is kept. The test is made before DeleteGuide, after which
    // g must not be used.
    const bool outside = vertical ? (g->StartPoint.X < 0 || g->StartPoint.X > FDocWidth)
                                  : (g->StartPoint.Y < 0 || g->StartPoint.Y > FDocHeight);
    if (outside) FGuides->DeleteGuide(FDraggedGuide);
    SetModified(true);
    if (TdtpPageDocument *d = PageDocument()) d->RepaintControl();
    FDraggedGuide = -1;
  }
  // Runs even when no guide was being dragged, so the flag and cursor are reset in either case.
  FGuideDrag = false;
  if (TdtpPageDocument *d = PageDocument()) d->SetScreenCursor(0);
}

void TdtpPage::HandleRulerMouse(TdtpRsRuler *Ruler, QMouseEvent *Event) {
  if (!Ruler || !Event) return;
  const bool top = Ruler->Direction() == rdTop;
  // The rulers lie directly above and left of the document control.
  QPoint pos = Event->position().toPoint();
  int x = int16_t(pos.x()), y = int16_t(pos.y());
  // Converts ruler coordinates to the control's. On a top ruler 20 pixels high, y = 50 becomes 30,
  // and a pointer still over the ruler gives a negative y.
  if (top)
    y -= Ruler->height();
  else
    x -= Ruler->width();
  const TFloatPoint client{float(x), float(y)};
  TdtpPageDocument *d = PageDocument();
  switch (Event->type()) {
  case QEvent::MouseButtonPress:
    if (Event->button() != Qt::LeftButton) return;
    if (d) d->SetScreenCursor(top ? -39 : -40);
    // MoveGuide and EndGuideDrag go by this index and not by FGuideDrag, so the new guide can be
    // dragged even if BeginGuideDrag finds no guide under the pointer.
    FDraggedGuide = FGuides->AddGuide(top);
    BeginGuideDrag(ScreenToShape(client));
    break;
  case QEvent::MouseMove:
    MoveGuide(ScreenToShape(client));
    if (d) {
      // The hairlines follow every move, with or without a drag: the left ruler shows y and the
      // top ruler x.
      if (TdtpRsRuler *left = d->RulerLeft()) left->SetHairLinePos(y);
      if (TdtpRsRuler *topRuler = d->RulerTop()) topRuler->SetHairLinePos(x);
      d->DoRulerMouseMove(Ruler, Event->modifiers(), Event->buttons(), x, y);
    }
    break;
  case QEvent::MouseButtonRelease:
    if (Event->button() != Qt::LeftButton) return;
    EndGuideDrag();
    break;
  default:
    break;
  }
}

// Each ruler has a single handler, and unhooking clears it whichever page set it. When changing
// pages, detach the old one before attaching the new one. The handler holds a bare this, so it
// must not be called once the page is destroyed.
void TdtpPage::AttachRulers(bool Attach) {
  TdtpPageDocument *d = PageDocument();
  if (!d) return;
  for (TdtpRsRuler *r : {d->RulerLeft(), d->RulerTop()}) {
    if (!r) continue;
    if (Attach)
      r->OnRulerMouse = [this](TdtpRsRuler *Sender, QMouseEvent *E) { HandleRulerMouse(Sender, E); };
    else
      r->OnRulerMouse = nullptr;
  }
}

// ---------------------------------------------------------------------------------------
// Thumbnail storage (building it is page painting)

void TdtpPage::SetThumbnail(const QImage *Image) {
  // The converted copy is made before reset frees the old image, so passing the page's own
  // thumbnail works. A null image counts as none.
  FThumbnail.reset(Image && !Image->isNull() ? new QImage(Image->convertToFormat(QImage::Format_RGB888)) : nullptr);
  FThumbnailDirty = false;
}
