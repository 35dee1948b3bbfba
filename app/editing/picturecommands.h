#pragma once
// The picture commands of the edit pop-up and the Tools menu: Swap Image, Replace Image,
// Histogram and AutoLevels, and the transform-mode switch of the hidden status label. They
// work on the document through a small host interface, without widgets.

#include <QString>
#include <memory>

class TdtpDocument;
class TdtpPictureOpenDialog;
class TdtpShape;

class TPictureCommandsHost {
public:
  virtual ~TPictureCommandsHost() = default;
  virtual std::unique_ptr<TdtpPictureOpenDialog> CreatePictureOpenDialog() = 0;
  // A picture folder of the settings ("spphoto", "spclip", "spframe", "spback"); empty when
  // none is set.
  virtual QString PictureFolder(const QString &Key) = 0;
  // Chosen pictures load at this resolution (RenderDPI x 2 / ResampleDivisor).
  virtual float PictureLoadDpi() = 0;
  // The histogram dialog on Shape, modal.
  virtual void ShowHistogram(TdtpShape &Shape) = 0;
  virtual void Fade() = 0;
  virtual void UpdateActionStates() = 0;
  // A notice in the message box, with OK.
  virtual void ShowMessage(const QString &Text) { (void)Text; }
};

// The settings key of the folder a Replace Image dialog opens in for a shape of that name
// whose picture file is gone: "spphoto", "spclip", "spframe", "spback"; empty for other names.
QString ReplaceFolderKey(const QString &ShapeName);

class TPictureCommands {
public:
  TPictureCommands(TdtpDocument &Document, TPictureCommandsHost &Host);

  // Two selected photos with pictures exchange them, each keeping its box with the new
  // picture centred; one undo step. Anything else does nothing.
  void acSwapImageExecute();
  // The focused picture shape takes a picture chosen in the picture-open dialog; one undo
  // step. A file that gives no picture keeps the old one.
  void acLoadFromFileExecute();
  void acToolHistogramExecute();
  void acToolAutoLevelsExecute();
  // The focused shape switches between resize and skew mode; entering skew mode adds a
  // four-corner transform unless the shape is flipped or mirrored.
  void sLabel5Click();

private:
  TdtpDocument &FDocument;
  TPictureCommandsHost &FHost;
};
