#pragma once
// TdtpEffect: the base of every effect a drawable shape runs over the bitmap it renders of
// itself, and the process-wide registry of effect classes. Concrete effects derive from it
// (or from the frame and mask bases below, which hold what the render pipeline and the crop
// dialog use of them) and register themselves at start-up with RegisterEffectClass.

#include "engine/shapes/shape.h"
#include "platform/gfx/bitmap32.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class TdtpEffect;
class TdtpEffectShape;
class TXmlNode;
class TdtpBitmapResource;

// Every effect class has one TEffectClassInfo: its name, its base class and its virtual
// constructor. Declare it with ORV_EFFECT_CLASS in the class body and define it with
// ORV_DEFINE_EFFECT_CLASS (Class, Base) in the source.
struct TEffectClassInfo {
  const char *ClassName;
  const TEffectClassInfo *Parent;
  std::unique_ptr<TdtpEffect> (*Create)();

  QString Name() const { return QString::fromLatin1(ClassName); }
  bool InheritsFrom(const TEffectClassInfo &Base) const;
  bool InheritsFrom(const char *BaseName) const;
};
using TEffectClass = const TEffectClassInfo *;

#define ORV_EFFECT_CLASS(Class)                                                                                        \
public:                                                                                                                \
  static const TEffectClassInfo &StaticClass();                                                                        \
  const TEffectClassInfo &GetClass() const override;

#define ORV_DEFINE_EFFECT_CLASS(Class, Base)                                                                           \
  const TEffectClassInfo &Class::StaticClass() {                                                                       \
    static const TEffectClassInfo Info{#Class, &Base::StaticClass(),                                                   \
                                       []() -> std::unique_ptr<TdtpEffect> { return std::make_unique<Class>(); }};     \
    return Info;                                                                                                       \
  }                                                                                                                    \
  const TEffectClassInfo &Class::GetClass() const { return StaticClass(); }

class TdtpEffect {
public:
  // Enabled, Source -2, everything else zero or empty.
  TdtpEffect() = default;
  virtual ~TdtpEffect();
  TdtpEffect(const TdtpEffect &) = delete;
  TdtpEffect &operator=(const TdtpEffect &) = delete;

  static const TEffectClassInfo &StaticClass();
  virtual const TEffectClassInfo &GetClass() const;
  QString ClassName() const { return GetClass().Name(); }
  bool InheritsFrom(const TEffectClassInfo &Base) const { return GetClass().InheritsFrom(Base); }

  // Copies Source (of any effect class) through its XML; Prepare is not called.
  virtual void Assign(TdtpEffect &Source);
  // Asks the owning shape to repaint its screen area; nothing without a shape.
  virtual void Invalidate();
  // Applies the effect to Bitmap; effects take their scale from Device.Dpm. Base: nothing.
  virtual void Apply(TBitmap32 &Bitmap, TDeviceContext &Device);
  // Rebuilds data derived from the parameters. Base: nothing.
  virtual void Prepare() {}
  // Stores the owning shape (not owned).
  virtual void SetShape(TdtpEffectShape *Shape) { FShape = Shape; }
  // Grows the shape's render margins (millimetres) for effects that draw outside its box.
  virtual void AdjustMargins(float &Left, float &Top, float &Right, float &Bottom) const {
    (void)Left, (void)Top, (void)Right, (void)Bottom;
  }
  // Replays a property recorded by RecordPropertyChange; the base knows "Source" and
  // "Enabled" (exact names). Other names are ignored.
  virtual void SetPropertyByName(const QString &Name, const QString &Value);
  // The class name without "Tdtp" and "Effect": "Frame" for TdtpFrameEffect.
  virtual QString GetShortName() const;
  // Adds the names of the storage streams the effect owns. Base: none.
  virtual void ListStorageNames(QStringList &Names) const { (void)Names; }
  // Base: "Enabled" (default false) and "Source" (default -2). A plain TdtpEffect read from
  // the element of a class this build does not know keeps that element and writes it back
  // unchanged.
  virtual void LoadFromXml(TXmlNode *Node);
  // Base: "ClassName", "Enabled", "Source"; concrete effects call it first.
  virtual void SaveToXml(TXmlNode *Node);
  // The owning shape drops its cached render, margins again, repaints; nothing without one.
  virtual void Changed();

  bool Enabled() const { return FEnabled; }
  // Records "Enabled", then Changed and Update.
  void SetEnabled(bool Value);
  int32_t Source() const { return FSource; }
  // Records "Source", then Update.
  void SetSource(int32_t Value);
  TdtpEffectShape *Shape() const { return FShape; }
  const QString &Category() const { return FCategory; }
  void SetCategory(const QString &Value) { FCategory = Value; }
  int32_t Order() const { return FOrder; }
  void SetOrder(int32_t Value) { FOrder = Value; }

  // Transient state of one render pass of the owning shape.
  bool NeededAsSource() const { return FNeededAsSource; }
  // The render as it stood right after this effect ran; nil outside a pass or when no
  // effect names this one as its source.
  TBitmap32 *Snapshot() const { return FSnapshot.get(); }
  // The bitmap this effect takes its source from while it is applied to Applied: Applied
  // for Source -2, the shape's render before any effect for -1, the snapshot of effect n
  // for n (nil when effect n comes later or does not exist).
  TBitmap32 *SourceBitmap(TBitmap32 &Applied) const;

  // Prepare, Changed, then the owning shape's Changed.
  void Update();
  // Records an effect property command (old value as text) when the shape records undo.
  void RecordPropertyChange(const QString &Name, const QString &OldValue);
  // Records the whole effect as it stands (memory only), for setters that record nothing;
  // undo restores it in place.
  void RecordState();
  // Asks the document to merge the next change into the last undo command.
  void MergeUndo();
  // Position in the owning shape's list; -1 without a shape.
  int GetIndex() const;

  // The element of an unknown class kept by LoadFromXml; nil for every known class.
  const TXmlNode *UnknownElement() const { return FUnknown.get(); }

private:
  friend class TdtpEffectShape;

  bool FEnabled = true;
  TdtpEffectShape *FShape = nullptr;
  int32_t FSource = -2;
  bool FNeededAsSource = false;
  std::unique_ptr<TBitmap32> FSnapshot;
  QString FCategory;
  int32_t FOrder = 0;
  std::unique_ptr<TXmlNode> FUnknown;
};

// What the render pipeline reads of the frame effect: FillMethod 1 starts the layer stage.
// The frame effect class "TdtpFrameEffect" derives from it.
class TdtpFrameEffectBase : public TdtpEffect {
  ORV_EFFECT_CLASS(TdtpFrameEffectBase)
public:
  int32_t FillMethod() const { return FFillMethod; }
  // Records "FillMethod", then Update.
  void SetFillMethod(int32_t Value);
  void SetPropertyByName(const QString &Name, const QString &Value) override;
  // The base's values, then "FillMethod" (default 0).
  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;
  // The frame picture the crop dialog previews over the crop; nil for none.
  virtual TdtpBitmapResource *FramePreview() { return nullptr; }

private:
  int32_t FFillMethod = 0;
};

// What the crop dialog calls of the mask effect. The mask effect class "TdtpMaskEffect"
// derives from it; the render pipeline applies masks to the render, never to the layer.
class TdtpMaskEffectBase : public TdtpEffect {
  ORV_EFFECT_CLASS(TdtpMaskEffectBase)
public:
  // Renders each enabled mask into Map over Rect and combines it by the mask's operation
  // (255 kept, 0 removed). Base: nothing.
  virtual void ApplyMasks(TByteMap &Map, const TRect &Rect) { (void)Map, (void)Rect; }
};

// One entry of the effect-class registry.
struct TEffectClassHolder {
  TEffectClass EffectClass = nullptr;
  QString ClassName;
  bool Listed = false;
  QString Category;
  int32_t Order = 0;
};

// Appends the class unless it is registered already, keeping the registry sorted by Order
// (ascending; equal orders keep no defined relative order).
void RegisterEffectClass(const TEffectClassInfo &EffectClass, bool Listed, const QString &Category, int32_t Order);
// The first class whose name equals ClassName exactly; TdtpEffect when none does.
const TEffectClassInfo &FindEffectClass(const QString &ClassName);
// Clears Names and adds the class name of every listed class in registry order (and, when
// Classes is given, the classes in the same order); nothing for nil.
void GetEffectClassNames(QStringList *Names, std::vector<TEffectClass> *Classes = nullptr);
const std::vector<TEffectClassHolder> &EffectRegistry();
// Registers TdtpEffect itself (not listed, no category, order 100). Called once at start.
void RegisterEffectBaseClasses();
