#pragma once
// Masks and the mask effect. A TdtpMaskEffect holds an ordered list of masks; each mask
// renders a coverage map (0 transparent .. 255 opaque) over the shape's rectangle and
// combines it with the current alpha of the shape's render by one of eight operations.
// Masks are created by class name through their own registry, filled at start-up by
// RegisterMaskEffects.

#include "engine/pictures/bitmapresource.h"
#include "engine/shapes/effect.h"
#include "platform/core/exception.h"
#include "platform/gfx/polygon.h"

#include <QString>
#include <memory>
#include <vector>

class TdtpMask;
class TdtpMaskEffect;
class TXmlNode;

ORV_DECLARE_EXCEPTION(EMaskError, Exception);

// The class of a mask: its name and virtual constructor. Declare with ORV_MASK_CLASS and
// define with ORV_DEFINE_MASK_CLASS.
struct TMaskClassInfo {
  const char *ClassName;
  std::unique_ptr<TdtpMask> (*Create)();
  QString Name() const { return QString::fromLatin1(ClassName); }
};
using TMaskClass = const TMaskClassInfo *;

#define ORV_MASK_CLASS(Class)                                                                                          \
public:                                                                                                                \
  static const TMaskClassInfo &StaticClass();                                                                          \
  const TMaskClassInfo &GetClass() const override;

#define ORV_DEFINE_MASK_CLASS(Class)                                                                                   \
  const TMaskClassInfo &Class::StaticClass() {                                                                         \
    static const TMaskClassInfo Info{#Class, []() -> std::unique_ptr<TdtpMask> { return std::make_unique<Class>(); }}; \
    return Info;                                                                                                       \
  }                                                                                                                    \
  const TMaskClassInfo &Class::GetClass() const { return StaticClass(); }

// Combine operations of a mask (a = current alpha, b = mask coverage).
enum TMaskOperation : uint8_t {
  moMultiply = 0,
  moAdd = 1,
  moSubtract = 2,
  moReplace = 3,
  moMaximum = 4,
  moMinimum = 5,
  moDifference = 6,
  moScreen = 7
};

// One combine step: the new alpha for alpha A and coverage B. Operations outside 0..7 keep A.
uint8_t CombineMaskBytes(uint8_t A, uint8_t B, uint8_t Operation);
// Result = First combined with Second pixel by pixel. Raises "Maps must be assigned" for a
// nil map and "Maps must be equal size" when First and Second differ in size; Result is
// sized like First and may be First itself.
void CombineByteMaps(const TByteMap *First, const TByteMap *Second, TByteMap *Result, uint8_t Operation);

class TdtpMask {
public:
  TdtpMask() = default;
  virtual ~TdtpMask() = default;
  TdtpMask(const TdtpMask &) = delete;
  TdtpMask &operator=(const TdtpMask &) = delete;

  static const TMaskClassInfo &StaticClass();
  virtual const TMaskClassInfo &GetClass() const;
  QString ClassName() const { return GetClass().Name(); }

  // Renders the coverage of the mask into Target (sized like Alpha, cleared to 0 by the
  // caller) for the shape rectangle Rect in pixels. Every override ends with the base step,
  // which inverts Target when FlipAlphaChannel is set.
  virtual void Render(TByteMap &Target, const TByteMap &Alpha, const TRect &Rect);
  // Makes the owning effect re-render its shape.
  virtual void Changed();
  // Grows the shape's render margins (millimetres). Base: nothing.
  virtual void AdjustMargins(float &Left, float &Top, float &Right, float &Bottom) const {
    (void)Left, (void)Top, (void)Right, (void)Bottom;
  }
  // Adds the names of the archive streams the mask owns. Base: none.
  virtual void ListStorageNames(QStringList &Names) const { (void)Names; }
  // Base: "Enabled" (false when missing), "FlipAlphaChannel", "Operation".
  virtual void LoadFromXml(TXmlNode &Node);
  // Base: "ClassName", "Enabled", "FlipAlphaChannel", "Operation".
  virtual void SaveToXml(TXmlNode &Node);

  TdtpMaskEffect *Owner() const { return FOwner; }
  // Not owned: the effect that holds the mask.
  virtual void SetOwner(TdtpMaskEffect *Value) { FOwner = Value; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool FlipAlphaChannel() const { return FFlipAlphaChannel; }
  void SetFlipAlphaChannel(bool Value);
  uint8_t Operation() const { return FOperation; }
  void SetOperation(uint8_t Value);

protected:
  // The owning effect's shape's render scale is not needed by masks; their document is, for
  // the archive of picture resources. Nil without an owner, shape or document.
  TdtpShapeDocument *Document() const;
  // The owning shape's size in millimetres; zero without one.
  float ShapeWidth() const;
  float ShapeHeight() const;

private:
  bool FEnabled = true;
  TdtpMaskEffect *FOwner = nullptr;
  bool FFlipAlphaChannel = false;
  uint8_t FOperation = moMultiply;
};

// Soft edges: the current alpha blurred by Feather x the larger side of the shape
// rectangle, then its lower half cut away, so the edges become soft and move inwards.
class TdtpFeatherMask : public TdtpMask {
  ORV_MASK_CLASS(TdtpFeatherMask)
public:
  TdtpFeatherMask();
  void Render(TByteMap &Target, const TByteMap &Alpha, const TRect &Rect) override;
  // max(shape width, shape height) x Feather x 1.5 on every side.
  void AdjustMargins(float &Left, float &Top, float &Right, float &Bottom) const override;
  void LoadFromXml(TXmlNode &Node) override;
  void SaveToXml(TXmlNode &Node) override;

  float Feather() const { return FFeather; }
  void SetFeather(float Value);

private:
  float FFeather = 0.01f;
};

// A mask placed at fractions of the shape rectangle, turned by quarter turns.
class TdtpPositionMask : public TdtpMask {
  ORV_MASK_CLASS(TdtpPositionMask)
public:
  void LoadFromXml(TXmlNode &Node) override;
  void SaveToXml(TXmlNode &Node) override;

  // Fractions of the shape rectangle. For the bitmap mask Width and Height are the fractions
  // at which the right and bottom edges lie; for the polygon mask they are extents.
  float Left() const { return FLeft; }
  float Top() const { return FTop; }
  float Width() const { return FWidth; }
  float Height() const { return FHeight; }
  void SetPosition(float Left, float Top, float Width, float Height);
  // 0 none, 1 a quarter turn counter-clockwise, 2 a half turn, 3 a quarter turn clockwise.
  uint8_t Rotation() const { return FRotation; }
  void SetRotation(uint8_t Value);

private:
  float FHeight = 1, FLeft = 0, FTop = 0, FWidth = 1;
  uint8_t FRotation = 0;
};

// A grey picture stretched over the shape: black removes, white keeps.
class TdtpBitmapMask : public TdtpPositionMask {
  ORV_MASK_CLASS(TdtpBitmapMask)
public:
  TdtpBitmapMask();
  ~TdtpBitmapMask() override;
  void Render(TByteMap &Target, const TByteMap &Alpha, const TRect &Rect) override;
  void ListStorageNames(QStringList &Names) const override;
  // The values, then the picture from the child element "Image" when there is one.
  void LoadFromXml(TXmlNode &Node) override;
  void SaveToXml(TXmlNode &Node) override;
  void SetOwner(TdtpMaskEffect *Value) override;

  // The mask picture, owned by the mask; its changes re-render the shape.
  TdtpBitmapResource &Image() { return *FImage; }
  bool OutsideIsTransparent() const { return FOutsideIsTransparent; }
  void SetOutsideIsTransparent(bool Value);

private:
  void BindImage() const;

  std::unique_ptr<TdtpBitmapResource> FImage;
  bool FOutsideIsTransparent = false;
};

// A polygon outline in the unit square: built through NewContour and AddPoint (Style 0),
// or a preset by Shape (Style 3: 0 ellipse, 1 rounded rectangle, 2 star).
class TdtpPolygonMask : public TdtpPositionMask {
  ORV_MASK_CLASS(TdtpPolygonMask)
public:
  TdtpPolygonMask();
  void Render(TByteMap &Target, const TByteMap &Alpha, const TRect &Rect) override;
  void LoadFromXml(TXmlNode &Node) override;
  void SaveToXml(TXmlNode &Node) override;

  void ClearPolygon();
  void NewContour();
  // Appends to the last contour, starting one when there is none.
  void AddPoint(float X, float Y);
  // Rebuilds the preset outline of Style and Shape; Style 0 keeps the contours.
  void BuildPolygon();

  const TArrayOfArrayOfFloatPoint &Contours() const { return FContours; }
  uint8_t Shape() const { return FShape; }
  uint8_t Style() const { return FStyle; }
  // Both mark the outline for a rebuild at the next render.
  void SetShape(uint8_t Value);
  void SetStyle(uint8_t Value);
  // Stored and reloaded only.
  QString GlyphFontName;
  uint8_t GlyphFontStyle = 0; // TFontStyles bits
  QString GlyphText;

private:
  TArrayOfArrayOfFloatPoint FContours;
  uint8_t FShape = 0;
  uint8_t FStyle = 3;
  bool FRebuild = true;
};

class TdtpMaskEffect : public TdtpMaskEffectBase {
  ORV_EFFECT_CLASS(TdtpMaskEffect)
public:
  TdtpMaskEffect();
  ~TdtpMaskEffect() override;

  // Rewrites the bitmap's alpha through the masks over the shape's rectangle; colours stay.
  // Nothing without a shape.
  void Apply(TBitmap32 &Bitmap, TDeviceContext &Device) override;
  // Every enabled mask in list order: cleared scratch map, Render, combine into Map.
  void ApplyMasks(TByteMap &Map, const TRect &Rect) override;
  void AdjustMargins(float &Left, float &Top, float &Right, float &Bottom) const override;
  void ListStorageNames(QStringList &Names) const override;
  // The framework's values, then one "Mask" element per mask ("Index" attribute from 1).
  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;

  int MaskCount() const { return int(FMasks.size()); }
  // Nil outside 0..MaskCount - 1.
  TdtpMask *GetMasks(int Index) const;
  // Appends the mask and re-renders; -1 for nil. No undo record.
  int AddMask(std::unique_ptr<TdtpMask> Mask);
  // The mask at Index (clamped to 0..MaskCount) and re-renders; nothing for nil. No undo record.
  void InsertMask(int Index, std::unique_ptr<TdtpMask> Mask);
  // A new mask of the class with the given Enabled, appended; -1 for nil.
  int AddMaskByClass(TMaskClass MaskClass, bool Enabled);
  void ClearMasks();

private:
  std::vector<std::unique_ptr<TdtpMask>> FMasks;
};

// One entry of the mask registry.
struct TMaskClassHolder {
  TMaskClass MaskClass = nullptr;
  QString ClassName;
  bool Listed = false;
};

// Adds the class once, in call order.
void RegisterMaskClass(const TMaskClassInfo &MaskClass, bool Listed);
// The registered class of that exact name; TdtpMask when there is none.
const TMaskClassInfo &FindMaskClass(const QString &ClassName);
const std::vector<TMaskClassHolder> &MaskRegistry();

// Registers the mask classes and the mask effect.
void RegisterMaskEffects();
