#pragma once
// TdtpPage: one page of a document. A shape whose children are the shapes on the page and
// whose box is the sheet of paper, its top left corner at the page's origin. On top of the
// shape it holds margins, paper colour, grid, guides, a thumbnail and the lazy-loading flag.
// While IsDefaultPage is set and the page belongs to a document, margins, grid and paper
// colour are the document's defaults.

#include "engine/document/pageguides.h"
#include "engine/shapes/shape.h"

#include <QImage>
#include <map>
#include <memory>

class QMouseEvent;
class TOutputCanvas;

ORV_DECLARE_EXCEPTION(EPageError, Exception);

// The most shapes a page may hold, nested ones included, but not a shape's built-in children
// (a photo's placeholder frame and label): a page past it is refused when read and never
// saved. Real calendar pages hold tens to a few thousand.
constexpr int MaxPageShapes = 50000;
// The shapes of Shape's tree that count towards MaxPageShapes, Shape itself left out.
int64_t CountPageShapes(const TdtpShape &Shape);

// Counts what saved "Shape" elements make towards MaxPageShapes before any shape is read.
class TSavedShapeCounter {
public:
  // The "Shape" elements under Node the shape reader would make shapes of, nested ones
  // included, less the first BuiltIn of Node's own (the built-in children its shape made).
  int64_t Below(const TXmlNode &Node, int BuiltIn, int Depth = 1);
  // Shape saved as an element of class Class, as a page's own shape: itself and what it holds.
  int64_t Of(const TXmlNode &Shape, const TShapeClassInfo &Class) { return 1 + Below(Shape, BuiltIn(Class), 2); }
  // How many built-in children (Locked ones) a shape of Class creates with itself; one shape of
  // each class met is made to tell.
  int BuiltIn(const TShapeClassInfo &Class);

private:
  std::map<const TShapeClassInfo *, int> FKnown;
};

class TdtpPage : public TdtpShape {
  ORV_SHAPE_CLASS(TdtpPage)
public:
  // 210 x 297 mm, loaded, following the document defaults.
  TdtpPage();
  ~TdtpPage() override;

  // The page side of the document; nil without one.
  TdtpPageDocument *PageDocument() const { return FDocument ? FDocument->PageDocument() : nullptr; }

  // ---- Effective values (the document's defaults while IsDefaultPage) ---------------
  TColor GetGridColor() const;
  float GetGridSize() const;
  float GetMarginLeft() const;
  float GetMarginTop() const;
  float GetMarginRight() const;
  float GetMarginBottom() const;
  TColor GetPageColor() const;
  float GetPageWidth() const { return FDocWidth; }
  float GetPageHeight() const { return FDocHeight; }
  // Position in the document's page list; -1 without a document.
  int GetPageIndex() const;
  bool GetShowMargins() const;
  TdtpHelperMethodType GetHelperMethod() const;
  // Loads the page first (EnsureLoaded).
  bool GetIsDefaultPage() const;

  // The page's own values, whatever IsDefaultPage says.
  TColor OwnGridColor() const { return FGridColor; }
  float OwnGridSize() const { return FGridSize; }
  float OwnMarginLeft() const { return FMarginLeft; }
  float OwnMarginTop() const { return FMarginTop; }
  float OwnMarginRight() const { return FMarginRight; }
  float OwnMarginBottom() const { return FMarginBottom; }
  TColor OwnPageColor() const { return FPageColor; }

  void SetPageWidth(float Value) { SetDocWidth(Value); }
  void SetPageHeight(float Value) { SetDocHeight(Value); }
  // Nothing when Value is the effective grid size; otherwise the page stops following the
  // defaults, takes Value as its own grid, refreshes and signals Changed. No undo record.
  void SetGridSize(float Value);
  // Nothing without a document or when the flag has that value. Clearing it copies the
  // document's current defaults into the page's own values, so the page looks the same.
  void SetIsDefaultPage(bool Value);
  // Own values, used by the document's page settings and by tests; no undo, no Changed.
  void SetOwnSettings(float MarginLeft, float MarginTop, float MarginRight, float MarginBottom, float GridSize,
                      TColor GridColor, TColor PageColor);

  // ---- Loading ----------------------------------------------------------------------
  bool IsLoaded() const { return FLoaded; }
  // The document marks pages it creates while reading an archive unloaded, and loaded again
  // (before reading them) in LoadPage.
  void SetLoaded(bool Value) { FLoaded = Value; }
  // A page whose stream could not be read whole: it holds what was read, and saving leaves
  // its stored stream as it is.
  bool LoadFailed() const { return FLoadFailed; }
  void SetLoadFailed(bool Value) { FLoadFailed = Value; }
  // An unloaded page of a document is loaded by the document (TdtpPageDocument::LoadPage).
  virtual void EnsureLoaded() const;
  // Sets DocLeft and DocTop without undo, caches or notification.
  virtual void SetPageOrigin(float Left, float Top);

  // ---- Thumbnail --------------------------------------------------------------------
  // The thumbnail (24-bit), rebuilt first when out of date; nil without a document. A page
  // that cannot be loaded or drawn has none: it is marked (ThumbnailFailed) and not tried
  // again until it changes.
  const QImage *GetThumbnail();
  bool ThumbnailFailed() const { return FThumbnailFailed; }
  // The stored thumbnail (24-bit), as it is; nil for none.
  const QImage *Thumbnail() const { return FThumbnail.get(); }
  bool ThumbnailOutOfDate() const { return FThumbnailDirty; }
  // Stores a copy (nil for none) and marks the thumbnail up to date.
  void SetThumbnail(const QImage *Image);
  // GetThumbnail, then the document's DoPageChanged.
  virtual void UpdateThumbnail();

  // ---- Output (nothing without a document; the document is printing meanwhile) -------
  // Renders the page fitted and centred into Rect at R dots per mm (0: the fitted scale),
  // turned by Orientation (0 upright, 1 a quarter turn counter-clockwise, 2 a half turn,
  // 3 clockwise) and mirrored, in bands of at most s² · 300,000 pixels. ExactDpm makes
  // caches of other resolutions be made again.
  virtual void RenderToDevice(TOutputCanvas &Canvas, const TRect &Rect, float R, int Orientation, bool MirrorLeftRight,
                              bool MirrorTopBottom, bool ExactDpm);
  // The same on a printer in bands of at most 9,880,000 pixels; a band is drawn only while
  // the canvas is printing. After every band, when the document's last progress report had
  // a total, progress is reported again with the share of the page done.
  virtual void PaintToPrinterCanvas(TOutputCanvas &Canvas, const TRect &Rect, float R, int Orientation,
                                    bool MirrorLeftRight, bool MirrorTopBottom);
  // The whole page at the document's render resolution drawn at Rect's top left, or fitted and
  // centred in Rect (Fit); a picture smaller than that is rendered near its own size.
  void PaintFitted(TOutputCanvas &Canvas, const TRect &Rect, float R, bool Fit);

  // ---- Guides -----------------------------------------------------------------------
  TdtpPageGuides &Guides() { return *FGuides; }
  const TdtpPageGuides &Guides() const { return *FGuides; }
  void SetGuideColor(TColor Value) { FGuides->SetColor(Value); }
  int DraggedGuide() const { return FDraggedGuide; }
  bool GuideDragging() const { return FGuideDrag; }
  // Starts dragging the guide under P (page mm); answers the drag flag.
  bool BeginGuideDrag(TFloatPoint P);
  // Moves the dragged guide to P and repaints the control where it was and where it is.
  void MoveGuide(TFloatPoint P);
  // Ends a drag; a guide dropped outside the page is deleted.
  void EndGuideDrag();
  // Pulls a new guide out of a ruler: left press, move with the left button, release.
  void HandleRulerMouse(TdtpRsRuler *Ruler, QMouseEvent *Event);
  // Hooks HandleRulerMouse to the document's rulers, or unhooks it.
  void AttachRulers(bool Attach);

  // ---- Overrides of the shape -------------------------------------------------------
  TFloatPoint SnapPoint(TFloatPoint P) const override;
  QString GetName() const override;
  void SetDocWidth(float Value) override;
  void SetDocHeight(float Value) override;
  void SetModified(bool Value) override;
  void SetBoundsAngle(float Left, float Top, float Width, float Height, float Angle) override;
  void SaveToXml(TXmlNode *Node) override;
  void LoadFromXml(TXmlNode *Node) override;
  // The paper (or the transparency chequer on the screen), OnPaintBackground, and on the
  // screen the grid or dots, the print preview's margins frame and the guides below shapes.
  void Paint(TBitmap32 &Bitmap, TDeviceContext &Device) override;
  // With an OnPaintForeground handler: after a screen paint, the surround dimmed and the grid
  // stippled over the shapes; then OnPaintForeground.
  void PaintOverlay(TBitmap32 &Bitmap, TDeviceContext &Device) override;
  // The shape's rendering, then the guides when the document shows them in front.
  void Render(TBitmap32 &Bitmap, const TFloatRect &R, TDeviceContext &Device) override;
  // The page box less Inset mm at the right and bottom, in pixels of the render transform.
  TRect PageRectPixels(float Inset) const;
  // True when rendering R on its own (RenderTo in local coordinates) into a Width x Height
  // bitmap paints the opaque paper over every pixel before anything else, so that the bitmap
  // need not be cleared first: an uncached page on a printer or picture whose paper covers
  // the bitmap. Sets the render transform.
  bool PaperCovers(const TFloatRect &R, int Width, int Height, const TDeviceContext &Device);
  // Every cache and the output bands kept for the next output. (FreeCache, which a render
  // calls on the page itself, keeps the bands.)
  void FreeCaches() override;
  // The band the last output rendered into (null before the first output or after FreeCaches).
  const TBitmap32 *OutputBand() const { return FOutputBand.get(); }

private:
  TColor FGridColor{0xFFFFC0};
  float FGridSize = 5.0f;
  mutable bool FLoaded = true;
  bool FLoadFailed = false;
  float FMarginBottom = 10.0f;
  float FMarginLeft = 10.0f;
  float FMarginTop = 10.0f;
  float FMarginRight = 10.0f;
  TColor FPageColor{0xFFFFFF};
  bool FThumbnailDirty = false;
  bool FThumbnailFailed = false;
  std::unique_ptr<QImage> FThumbnail;
  bool FIsDefaultPage = true;
  std::unique_ptr<TdtpPageGuides> FGuides;
  int FDraggedGuide = -1;
  bool FGuideDrag = false;
  // Kept between outputs of the document's current page so that the next one renders into
  // memory already in use; the second takes the turned band of a quarter-turned output.
  std::unique_ptr<TBitmap32> FOutputBand, FTurnedBand;

  // The document's defaults apply.
  bool FollowsDefaults() const;
  // Draws the dragged guide with the XOR pen on the control's bitmap and shows it.
  void RepaintDraggedGuide();
  void OutputBands(TOutputCanvas &Canvas, const TRect &Rect, float R, int Orientation, bool MirrorLeftRight,
                   bool MirrorTopBottom, bool ExactDpm, bool Printer);
  TDeviceContext OutputContext(float Dpm, float TargetDpm, bool ExactDpm) const;
};

// Registers TdtpPage with the shape-class registry. Called once at program start.
void RegisterPageClasses();
