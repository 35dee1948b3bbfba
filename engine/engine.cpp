#include "engine/engine.h"

#include "engine/rasterformats.h"
#include "engine/resource.h"
#include "engine/resourcethread.h"
#include "engine/shape.h"

void StartEngine() {
  RegisterShapeBaseClasses();
  RegisterRasterFormats();
  RegisterResourceClass(QStringLiteral("TdtpResource"), [] { return std::make_unique<TdtpResource>(); });
  TdtpResourceThread::Instance().Start();
}

void StopEngine() { TdtpResourceThread::Instance().Stop(); }
