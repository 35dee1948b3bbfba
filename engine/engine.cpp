#include "engine/engine.h"

#include "engine/bitmapresource.h"
#include "engine/rasterformats.h"
#include "engine/resource.h"
#include "engine/resourcethread.h"
#include "engine/shape.h"

void StartEngine() {
  RegisterShapeBaseClasses();
  RegisterRasterFormats();
  RegisterBitmapResourceClasses();
  TdtpResourceThread::Instance().Start();
}

void StopEngine() { TdtpResourceThread::Instance().Stop(); }
