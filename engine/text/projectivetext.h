#pragma once
// A one-line outline text stretched bilinearly over a free quadrilateral: the text's box goes
// to the four corner points the user drags, and the shape's box always is the bounding box of
// those corners.

#include "engine/text/transformtext.h"

#include <array>

class TdtpProjectiveText : public TdtpTransFormText {
  ORV_SHAPE_CLASS(TdtpProjectiveText)
public:
  // 40 x 30 mm, the corners on the box's corners; no auto size, no fit to the bent bounds,
  // edges not split.
  TdtpProjectiveText();

  // Corner points in mm relative to the shape's top-left corner: 0 top-left, 1 top-right,
  // 2 bottom-left, 3 bottom-right of the text. (0, 0) outside 0..3.
  TFloatPoint GetPoints(int Index) const;
  // Ignores an index outside 0..3 and non-finite values. Records the corners and the box
  // for undo under "Points" (replayed by SetPropertyByName), then fits the box to the
  // corners.
  void SetPoints(int Index, TFloatPoint Value);
  // Moves the box onto the corners' bounding box and renumbers the corners from its new
  // top-left; relayouts the text. Nothing while it runs already.
  virtual void UpdateBounds();

  // The mean height of the left and right edges.
  float GetFontHeight() const override;
  // Outside UpdateBounds the whole shape is scaled so that the mean edge height becomes
  // Value.
  void SetFontHeight(float Value) override;
  // A box resize scales the corners.
  void SetDocSize(float Width, float Height) override;
  // Four corner (point) handles, a rotation knob right of the right edge's middle and the
  // four edges as resize lines.
  void UpdateHandles() override;
  // A corner handle moves its corner; every other drag is the base's.
  void ApplyHandleDrag() override;
  void SetPropertyByName(const QString &Name, const QString &Value) override;
  // Four "Point" children ("X", "Y") before the rest of the shape's content.
  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;

protected:
  // The text box (W x H, 16.16 mm) mapped bilinearly onto the corners; outline edges stay
  // straight chords.
  void TransformTextPolygon(TFixed W, TFixed H) override;
  std::vector<float> BendValues() const override;

private:
  // The corners, the box and the font height as one text, and back; false for a text that
  // is not such a state.
  QString StateText() const;
  bool RestoreState(const QString &Text);

  std::array<TFloatPoint, 4> FPoints;
};

// Registers TdtpProjectiveText.
void RegisterProjectiveTextClasses();
