/*
 * Brings the document engine up and down. StartEngine sets up the allocator before anything else,
 * then registers the shape, page, text and picture classes, the raster formats and the cursors.
 * The resource thread starts last, so it begins work only once those registrations are done.
 * StopEngine stops that thread and nothing more; the registrations stay in place.
 */
#include "engine/engine.h"

#include "engine/document/documentcursors.h"
#include "engine/document/page.h"
#include "engine/photos/bitmapshape.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/bitmapresource.h"
#include "engine/pictures/rasterformats.h"
#include "engine/pictures/resource.h"
#include "engine/pictures/resourcethread.h"
#include "engine/shapes/effectshape.h"
#include "engine/shapes/lineshape.h"
#include "engine/shapes/metafileshape.h"
#include "engine/shapes/polygonshape.h"
#include "engine/shapes/shape.h"
#include "engine/storage/hckimageplugin.h"
#include "engine/text/polygontext.h"
#include "engine/text/projectivetext.h"
#include "engine/text/transformtext.h"
#include "platform/core/allocator.h"

void StartEngine() {
  SetUpAllocator();
  RegisterShapeBaseClasses();
  RegisterEffectShapeClasses();
  RegisterPageClasses();
  RegisterPolygonShapeClasses();
  RegisterLineShapeClasses();
  RegisterTextShapeClasses();
  RegisterTransformTextClasses();
  RegisterMetafileShapeClasses();
  RegisterBitmapShapeClasses();
  RegisterCropBitmapClass();
  RegisterProjectiveTextClasses();
  RegisterRasterFormats();
  RegisterHckImagePlugin();
  RegisterBitmapResourceClasses();
  RegisterEngineCursors();
  TdtpResourceThread::Instance().Start();
}

void StopEngine() { TdtpResourceThread::Instance().Stop(); }
