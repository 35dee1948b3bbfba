#include "engine/engine.h"

#include "engine/bitmapresource.h"
#include "engine/hckimageplugin.h"
#include "engine/rasterformats.h"
#include "engine/resource.h"
#include "engine/resourcethread.h"
#include "engine/shape.h"

void StartEngine() {
  RegisterShapeBaseClasses();
  RegisterRasterFormats();
  RegisterHckImagePlugin();
  RegisterBitmapResourceClasses();
  TdtpResourceThread::Instance().Start();
}

void StopEngine() { TdtpResourceThread::Instance().Stop(); }
