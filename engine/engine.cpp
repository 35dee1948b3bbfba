#include "engine/engine.h"

#include "engine/polygontext.h"
#include "engine/resource.h"
#include "engine/resourcethread.h"
#include "engine/shape.h"

void StartEngine() {
  RegisterShapeBaseClasses();
  RegisterEffectShapeClasses();
  RegisterTextShapeClasses();
  RegisterResourceClass(QStringLiteral("TdtpResource"), [] { return std::make_unique<TdtpResource>(); });
  TdtpResourceThread::Instance().Start();
}

void StopEngine() { TdtpResourceThread::Instance().Stop(); }
