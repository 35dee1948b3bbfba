#include "panels/standardpanels.h"

#include "panels/frcalendar.h"
#include "panels/freffect.h"
#include "panels/frpolygontext.h"
#include "panels/frshape.h"
#include "panels/frtextbaseshape.h"
#include "panels/panelfactory.h"

void RegisterStandardPanels(TPanelFactory &Factory, TPanelServices &Services) {
  Factory.Register(QStringLiteral("TfrShape"),
                   [&Services](QWidget *Parent) { return std::make_unique<TfrShape>(Services, Parent); });
  Factory.Register(QStringLiteral("TfrCalendarShape"),
                   [&Services](QWidget *Parent) { return std::make_unique<TfrCalendarShape>(Services, Parent); });
  Factory.Register(QStringLiteral("TfrCalendarShapesQ"),
                   [&Services](QWidget *Parent) { return std::make_unique<TfrCalendarShapesQ>(Services, Parent); });
  RegisterTextPanels(Factory, Services);
  RegisterOutlineTextPanels(Factory, Services);
  Factory.Register(QStringLiteral("TfrEffectBase"),
                   [&Services](QWidget *Parent) { return std::make_unique<TfrEffectBase>(Services, Parent); });
  Factory.Register(QStringLiteral("TfrEffect"),
                   [&Services](QWidget *Parent) { return std::make_unique<TfrEffect>(Services, Parent); });
}
