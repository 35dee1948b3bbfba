#include "engine/engine.h"

#include "engine/bitmapresource.h"
#include "engine/bitmapshape.h"
#include "engine/documentcursors.h"
#include "engine/effectshape.h"
#include "engine/hckimageplugin.h"
#include "engine/metafileshape.h"
#include "engine/lineshape.h"
#include "engine/page.h"
#include "engine/polygonshape.h"
#include "engine/polygontext.h"
#include "engine/projectivetext.h"
#include "engine/rasterformats.h"
#include "engine/resource.h"
#include "engine/resourcethread.h"
#include "engine/shape.h"
#include "engine/transformtext.h"

void StartEngine() {
  RegisterShapeBaseClasses();
  RegisterEffectShapeClasses();
  RegisterPageClasses();
  RegisterPolygonShapeClasses();
  RegisterLineShapeClasses();
  RegisterTextShapeClasses();
  RegisterTransformTextClasses();
  RegisterMetafileShapeClasses();
  RegisterBitmapShapeClasses();
  RegisterProjectiveTextClasses();
  RegisterRasterFormats();
  RegisterHckImagePlugin();
  RegisterBitmapResourceClasses();
  RegisterEngineCursors();
  TdtpResourceThread::Instance().Start();
}

void StopEngine() { TdtpResourceThread::Instance().Stop(); }
