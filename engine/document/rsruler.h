#pragma once
// The rulers beside the document view: a horizontal or vertical scale in centimetres,
// millimetres, inches or pixels with numbers, ticks and a hair-line marker following the
// mouse, and the corner where two rulers meet, which shows the unit.

#include <QColor>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <vector>

enum TRulerDir { rdTop, rdLeft, rdRight, rdBottom };
enum TRulerUnit { ruCenti, ruMilli, ruInch, ruPixel, ruNone };
enum TCornerPos { cpLeftTop, cpRightTop, cpLeftBottom, cpRightBottom };
enum THairLineStyle { hlsLine, hlsRect };

// Unit text and hint ("cm", "centimeter", ...).
QString RulerUnitText(TRulerUnit Unit);
QString RulerUnitHint(TRulerUnit Unit);

// Truncates toward zero, then adds 1 when the fraction is at least 0.5 (so negative values
// are only truncated).
int RoundHalfUp(double V);

// The layout of a scale: pixels per unit, the labelled step in units, ticks per step and the
// period of long ticks. Valid is false when the resolution gives no positive finite scale.
struct TRulerScale {
  bool Valid = false;
  double PixelsPerUnit = 0;
  double Step = 0;
  int TicksPerStep = 0;
  int LongPeriod = 1;
};

TRulerScale ComputeRulerScale(TRulerUnit Units, double ScreenDpm, double Scale);

struct TRulerMark {
  int Pixel;    // position along the ruler
  double Value; // the number shown (labels) or the tick index
  bool Long;    // ticks only
};
// Numbers and ticks visible on a ruler of Length pixels scrolled by Offset.
std::vector<TRulerMark> RulerLabels(const TRulerScale &S, int Length, double Offset);
std::vector<TRulerMark> RulerTicks(const TRulerScale &S, int Length, double Offset);

class TdtpRsBaseRuler : public QWidget {
public:
  explicit TdtpRsBaseRuler(QWidget *Parent = nullptr);

  bool Flat() const { return FFlat; }
  void SetFlat(bool V);
  QColor ScaleColor() const { return FScaleColor; }
  void SetScaleColor(const QColor &V);
  QColor TickColor() const { return FTickColor; }
  void SetTickColor(const QColor &V);
  TRulerUnit Units() const { return FUnits; }
  virtual void SetUnits(TRulerUnit V);

protected:
  void paintEvent(QPaintEvent *) override;
  void changeEvent(QEvent *E) override;
  // Fills the client with the control's colour.
  virtual void Paint(QPainter &P);
  // Repaints the whole control.
  virtual void Invalidate() { update(); }
  QFont UprightFont() const;
  int TextHeight() const;

  bool FFlat = false;
  QColor FScaleColor;
  QColor FTickColor;
  TRulerUnit FUnits = ruCenti;
};

class TdtpRsRuler : public TdtpRsBaseRuler {
public:
  explicit TdtpRsRuler(QWidget *Parent = nullptr);

  TRulerDir Direction() const { return FDirection; }
  void SetDirection(TRulerDir V);
  bool HairLine() const { return FHairLine; }
  void SetHairLine(bool V);
  int HairLinePos() const { return FHairLinePos; }
  // Moves the marker without repainting the scale.
  void SetHairLinePos(int V);
  THairLineStyle HairLineStyle() const { return FHairLineStyle; }
  void SetHairLineStyle(THairLineStyle V);
  double Offset() const { return FOffset; }
  void SetOffset(double V);
  bool ShowMinus() const { return FShowMinus; }
  void SetShowMinus(bool V);
  double ScreenDpm() const { return FScreenDpm; }
  void SetScreenDpm(double V);
  double Scale() const { return FScale; }
  void SetScale(double V);
  void SetUnits(TRulerUnit V) override;
  bool IsHorizontal() const { return FDirection == rdTop || FDirection == rdBottom; }

  double PixelsPerUnit() const;
  // The marker's rectangle at Pos (left, top, right, bottom exclusive).
  QRect HairLineRect(int Pos) const;

  // Mouse hook: left-button presses, moves with the left button down, and left releases.
  std::function<void(TdtpRsRuler *, QMouseEvent *)> OnRulerMouse;

protected:
  void Paint(QPainter &P) override;
  void Invalidate() override;
  void mousePressEvent(QMouseEvent *E) override;
  void mouseMoveEvent(QMouseEvent *E) override;
  void mouseReleaseEvent(QMouseEvent *E) override;

private:
  void DrawScale(QPainter &P);
  TRulerDir FDirection = rdTop;
  bool FHairLine = false;
  int FHairLinePos = -1;
  THairLineStyle FHairLineStyle = hlsLine;
  double FOffset = 0;
  bool FShowMinus = true;
  double FScreenDpm = 3.5433070866;
  double FScale = 1.0;
};

class TdtpRsRulerCorner : public TdtpRsBaseRuler {
public:
  explicit TdtpRsRulerCorner(QWidget *Parent = nullptr);
  TCornerPos Position() const { return FPosition; }
  void SetPosition(TCornerPos V);
  void SetUnits(TRulerUnit V) override;
  QString UnitText() const { return FUnitText; }
  // A left click released over the corner.
  std::function<void(TdtpRsRulerCorner *Sender)> OnClick;

protected:
  void Paint(QPainter &P) override;
  void mouseReleaseEvent(QMouseEvent *E) override;

private:
  TCornerPos FPosition = cpLeftTop;
  QString FUnitText = QStringLiteral("cm");
};
