#pragma once
// TfrExposedMetafile: the panel of metafile shapes: the shape panel and the aspect ratio.

#include "panels/frshape.h"

class QCheckBox;

class TfrExposedMetafile : public TfrShape {
public:
  explicit TfrExposedMetafile(TPanelServices &Services, QWidget *Parent = nullptr);

  QCheckBox *chbPreserveAspect = nullptr;

protected:
  void UpdateControls() override;
};
