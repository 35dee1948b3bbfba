#include "panels/standardpanels.h"

#include "panels/frshape.h"
#include "panels/panelfactory.h"

void RegisterStandardPanels(TPanelFactory &Factory, TPanelServices &Services) {
  Factory.Register(QStringLiteral("TfrShape"),
                   [&Services](QWidget *Parent) { return std::make_unique<TfrShape>(Services, Parent); });
}
