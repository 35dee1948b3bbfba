/*
 * Writes the object names that must be set before TranslateForm runs.
 */
#include "output/outputservices.h"

#include <QObject>

void NameControls(std::initializer_list<std::pair<QObject *, const char *>> Controls) {
  for (const auto &[control, name] : Controls) control->setObjectName(QLatin1String(name));
}
