#pragma once
// TdtpEffectShape: a shape that owns an ordered list of effects and runs them over its
// cached render; the base of every drawable shape. TdtpGroupShape: a shape that holds
// other shapes as a group.

#include "engine/shapes/effect.h"
#include "engine/shapes/shape.h"

#include <memory>
#include <vector>

class TdtpEffectShape : public TdtpShape {
  ORV_SHAPE_CLASS(TdtpEffectShape)
public:
  TdtpEffectShape();
  ~TdtpEffectShape() override;

  int EffectCount() const { return int(FEffects.size()); }
  // The effect at Index; nil outside 0..count-1.
  TdtpEffect *GetEffects(int Index) const;
  TdtpEffect *Effects(int Index) const { return GetEffects(Index); }
  // Appends Effect (recorded as added) and returns its index; -1 for nil.
  int AddEffect(std::unique_ptr<TdtpEffect> Effect);
  // A new effect of the class with the given Enabled, appended; -1 for nil.
  int AddEffectByClass(TEffectClass EffectClass, bool Enabled);
  // Inserts at 0 <= Index <= count (recorded as added); a bad index frees the effect.
  void InsertEffect(int Index, std::unique_ptr<TdtpEffect> Effect);
  void InsertEffectByClass(int Index, TEffectClass EffectClass, bool Enabled);
  // Records the deletion (with the effect's blob and streams) and frees the effect;
  // a bad index is ignored.
  void DeleteEffect(int Index);
  // DeleteEffect at the effect's index, which is returned; -1 (nothing) when absent.
  int RemoveEffect(TdtpEffect *Effect);
  int IndexOfEffect(const TdtpEffect *Effect) const;
  // Swaps two effects, recorded as an undo step of its own so that the commands that
  // address effects by index stay right. Equal or bad indexes are ignored.
  void ExchangeEffects(int Index1, int Index2);
  // The first effect of the class or of a class derived from it; nil when none.
  TdtpEffect *FindEffect(const TEffectClassInfo &EffectClass) const;
  bool HasEffect(const TEffectClassInfo &EffectClass) const { return FindEffect(EffectClass) != nullptr; }

  // The render before any effect; present only during a render pass in which some effect
  // has Source -1.
  TBitmap32 *PreEffectsBitmap() const { return FPreEffectsBitmap.get(); }

  // Called on a new empty group that stands on the page of the selection: takes every
  // selected sibling into the group (keeping their order), fits the group around them and
  // selects it. Nothing without a document.
  void GroupSelected();
  // Moves the children onto the group's parent right after the group, keeping their place
  // and angle there, and selects them. Nothing without a document.
  void Ungroup();

  // Also true while an effect is enabled: such a shape always renders through its cache.
  bool IsFlippedOrMirrored() const override;
  // The effect pipeline, then the base's mirror and flip.
  void PostProcessCache(TBitmap32 &Bitmap, TDeviceContext &Device) override;
  // Every effect's margins in list order, then the base's step.
  void AdjustCurbs(float &Left, float &Top, float &Right, float &Bottom) const override;
  void ClearUnlocked() override;
  void ListStorageNames(QStringList &Names) const override;
  // The shape, then one "Effect" element per effect with "Index" 1, 2, ... first.
  void SaveToXml(TXmlNode *Node) override;
  // The shape, then the "Effect" elements in document order ("Index" is not read).
  void LoadFromXml(TXmlNode *Node) override;
  bool ApplyCommand(const TdtpCommand *Command) override;

  // Effect records: the blob of an effect (its streams, then its XML as root "effect"),
  // and filling an effect from one (nothing for an empty blob; EInvalidFile on a bad one).
  QByteArray SaveEffectToBlob(TdtpEffect &Effect) const;
  void LoadEffectFromBlob(TdtpEffect &Effect, const QByteArray &Blob);

protected:
  // The effects are dropped first: the record brings its own.
  void ReloadState(TXmlNode *Node) override;
  bool HasEffectOfClass(const char *EffectClassName) const override;

private:
  friend class TdtpEffect;
  // Kinds 3, 4, 5, the exchange and the effect-state records, made when the document records undo or
  // collects the reverse commands of a replay.
  void RecordEffectUndo(uint8_t Kind, TdtpEffect *Effect, const QString &OldValue, const QString &PropertyName,
                        int Index);
  void AttachEffect(int Index, std::unique_ptr<TdtpEffect> Effect);

  std::vector<std::unique_ptr<TdtpEffect>> FEffects;
  std::unique_ptr<TBitmap32> FPreEffectsBitmap;
};

class TdtpGroupShape : public TdtpEffectShape {
  ORV_SHAPE_CLASS(TdtpGroupShape)
};

// Registers TdtpEffectShape and TdtpGroupShape (and the effect base). Called once at start.
void RegisterEffectShapeClasses();
