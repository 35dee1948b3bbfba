/*
 * Registers a creation function for each panel under a text name, so that the factory can make a
 * panel from that name. No panel is built during registration: a function makes a new one when it
 * is called, from the shared services and the parent it receives. The text panels are added by two
 * functions of their own, called from the same entry point.
 */
#include "panels/standardpanels.h"

#include "panels/frbitmapshape.h"
#include "panels/frcalendar.h"
#include "panels/freffect.h"
#include "panels/frexposedmetafile.h"
#include "panels/frpolygonshape.h"
#include "panels/frpolygontext.h"
#include "panels/frshape.h"
#include "panels/frtextbaseshape.h"
#include "panels/panelfactory.h"

namespace {

// TPanel needs a constructor taking the services and a parent. The lambda outlives this call, but
// its reference refers to the caller's Services object, not to the parameter, so it holds as long
// as that object does.
template <class TPanel> void RegisterPanel(TPanelFactory &Factory, TPanelServices &Services, const char *Name) {
  Factory.Register(QString::fromLatin1(Name),
                   [&Services](QWidget *Parent) { return std::make_unique<TPanel>(Services, Parent); });
}

void RegisterShapePanels(TPanelFactory &Factory, TPanelServices &Services) {
  // The compiler does not check the text against the type, so both have to be changed together
  // when a panel is renamed.
  RegisterPanel<TfrPolygonShape>(Factory, Services, "TfrPolygonShape");
  RegisterPanel<TfrLineShape>(Factory, Services, "TfrLineShape");
  RegisterPanel<TfrRoundRectShape>(Factory, Services, "TfrRoundRectShape");
  RegisterPanel<TfrStarShape>(Factory, Services, "TfrStarShape");
  RegisterPanel<TfrExposedMetafile>(Factory, Services, "TfrExposedMetafile");
  RegisterPanel<TfrBitmapShape>(Factory, Services, "TfrBitmapShape");
}

} // namespace

void RegisterStandardPanels(TPanelFactory &Factory, TPanelServices &Services) {
  Factory.Register(QStringLiteral("TfrShape"),
                   [&Services](QWidget *Parent) { return std::make_unique<TfrShape>(Services, Parent); });
  Factory.Register(QStringLiteral("TfrCalendarShape"),
                   [&Services](QWidget *Parent) { return std::make_unique<TfrCalendarShape>(Services, Parent); });
  Factory.Register(QStringLiteral("TfrCalendarShapesQ"),
                   [&Services](QWidget *Parent) { return std::make_unique<TfrCalendarShapesQ>(Services, Parent); });
  RegisterTextPanels(Factory, Services);
  RegisterOutlineTextPanels(Factory, Services);
  RegisterShapePanels(Factory, Services);
  Factory.Register(QStringLiteral("TfrEffectBase"),
                   [&Services](QWidget *Parent) { return std::make_unique<TfrEffectBase>(Services, Parent); });
  Factory.Register(QStringLiteral("TfrEffect"),
                   [&Services](QWidget *Parent) { return std::make_unique<TfrEffect>(Services, Parent); });
}
