#pragma once
// TPanelFactory: makes property panels by class name ("TfrShape", "TfrTextShape", ...).
// The main window owns one; the panel library fills it, the edit panel host asks it for the
// panel a shape needs. A name nobody registered makes no panel, so the tab stays empty.

#include <QString>

#include <functional>
#include <map>
#include <memory>

class QWidget;
class TfrBase;

class TPanelFactory {
public:
  using TMake = std::function<std::unique_ptr<TfrBase>(QWidget *Parent)>;

  // Registers or replaces the maker for one panel class name.
  void Register(const QString &ClassName, TMake Make);
  bool Has(const QString &ClassName) const;
  // A new panel of that class, or nil when none is registered.
  std::unique_ptr<TfrBase> Create(const QString &ClassName, QWidget *Parent) const;

private:
  std::map<QString, TMake> FMakers;
};
