/*
 * Keeps one maker per class name in a map; registering an empty maker removes the name, and Create
 * runs the found maker or returns null.
 */
#include "panels/panelfactory.h"

#include "panels/framebase.h"

void TPanelFactory::Register(const QString &ClassName, TMake Make) {
  if (Make) FMakers[ClassName] = std::move(Make);
  else FMakers.erase(ClassName);
}

bool TPanelFactory::Has(const QString &ClassName) const { return FMakers.count(ClassName) != 0; }

std::unique_ptr<TfrBase> TPanelFactory::Create(const QString &ClassName, QWidget *Parent) const {
  const auto It = FMakers.find(ClassName);
  if (It == FMakers.end()) return nullptr;
  return It->second(Parent);
}
