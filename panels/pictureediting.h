#pragma once
// TPictureEditing: the picture dialogs the picture panel opens, given to it by the program
// (the main window hands in the real dialogs, tests fake them).

#include <QByteArray>
#include <QString>

#include <cstdint>

class QWidget;
class TBitmap32;
enum class TRetouchStartTool : uint8_t;

class TPictureEditing {
public:
  virtual ~TPictureEditing() = default;
  // The colour-adjust dialog on a copy of Picture, its settings restored from Params when
  // that is not empty. True after OK: Operations then holds the operation lines of the
  // picture operation effect (one per taken result, the last line repeated) and Params the
  // dialog's settings.
  virtual bool AdjustColors(QWidget *Parent, const TBitmap32 &Picture, QString &Operations, QByteArray &Params) = 0;
  // The retouch window on a copy of Picture, opened with Tool. True after OK with at least one
  // change made; Result then holds the retouched picture.
  virtual bool Retouch(QWidget *Parent, const TBitmap32 &Picture, TRetouchStartTool Tool, TBitmap32 &Result) = 0;
};
