#include "engine/document/undostack.h"

#include "platform/core/finally.h"

#include <algorithm>
#include <utility>

namespace {
bool Mergeable(uint8_t Kind) { return Kind == ckProperty || Kind == ckEffectProperty; }

} // namespace

void TdtpUndoStack::Group(TdtpCommand &Command) {
  if (FGroupCount <= 0) return;
  if (FGroupStarted) Command.ContinuesGroup = true;
  FGroupStarted = true;
}

void TdtpUndoStack::AddUndoCommand(std::unique_ptr<TdtpCommand> Command) {
  if (!UndoEnabled() || !Command) return;
  Group(*Command);
  // Redo's reverse commands are never folded: each of them restores a state of its own.
  const bool merge = std::exchange(FMerge, false);
  if (FRedos.empty() && !FRedoing && !FUndos.empty() && Mergeable(Command->Kind)) {
    auto same = [&](const TdtpCommand &c) {
      return c.Kind == Command->Kind && c.ShapeID == Command->ShapeID && c.Name == Command->Name;
    };
    if (same(*FUndos.back()) && FUndos.back()->Value == Command->Value)
      return; // The last command keeps the oldest value.
    // A requested merge folds into the command of that shape and property anywhere in the
    // last step, so that a drag over several shapes stays one command per shape.
    if (merge)
      for (size_t i = FUndos.size(); i-- > 0;) {
        if (same(*FUndos[i])) return;
        if (!FUndos[i]->ContinuesGroup) break;
      }
  }
  if (!FRedoing) FRedos.clear();
  FUndoSize += Command->GetSize();
  if (!Command->ContinuesGroup) FLastStepStart = FUndos.size();
  FUndos.push_back(std::move(Command));
  FLastStepStart = std::min(FLastStepStart, FUndos.size() - 1);
  // Over the budget, the oldest steps go whole, never the step being recorded: a step undone
  // in part (some of the shapes a delete took) would be no step of the person's. Each command
  // is looked at once as it goes.
  size_t drop = 0;
  while (FUndoSize > MaxUndoSize && drop < FLastStepStart) {
    do
      FUndoSize -= FUndos[drop++]->GetSize();
    while (drop < FLastStepStart && FUndos[drop]->ContinuesGroup);
  }
  if (drop == 0) return;
  FUndos.erase(FUndos.begin(), FUndos.begin() + ptrdiff_t(drop));
  FLastStepStart -= drop;
}

void TdtpUndoStack::AddRedoCommand(std::unique_ptr<TdtpCommand> Command) {
  if (!FUndoing || !Command) return;
  Group(*Command);
  FRedos.push_back(std::move(Command));
}

void TdtpUndoStack::BeginUndo() {
  ++FGroupCount;
  FHost.BeginUpdate();
}

void TdtpUndoStack::EndUndo() {
  if (FGroupCount <= 0) throw EUndoError(QStringLiteral("EndUndo called more often than BeginUndo"));
  if (--FGroupCount == 0) FGroupStarted = false;
  FHost.EndUpdate();
}

void TdtpUndoStack::ResumeUndo() {
  if (FSuspendCount <= 0) throw EUndoError(QStringLiteral("ResumeUndo called more often than SuspendUndo"));
  --FSuspendCount;
}

void TdtpUndoStack::SetUndoEnabled(bool Value) {
  FEnabled = Value;
  if (!Value) ClearUndo();
}

void TdtpUndoStack::ClearUndo() {
  FUndos.clear();
  FRedos.clear();
  FUndoSize = 0;
  FLastStepStart = 0;
}

const TdtpCommand *TdtpUndoStack::Undos(int Index) const {
  return Index >= 0 && Index < int(FUndos.size()) ? FUndos[size_t(Index)].get() : nullptr;
}

const TdtpCommand *TdtpUndoStack::Redos(int Index) const {
  return Index >= 0 && Index < int(FRedos.size()) ? FRedos[size_t(Index)].get() : nullptr;
}

bool TdtpUndoStack::ReplayLast(std::vector<std::unique_ptr<TdtpCommand>> &List, bool CountsSize) {
  std::unique_ptr<TdtpCommand> command = std::move(List.back());
  List.pop_back();
  if (CountsSize) FUndoSize -= command->GetSize();
  FHost.ApplyCommand(command.get());
  return command->ContinuesGroup;
}

bool TdtpUndoStack::Undo() {
  FHost.CheckBusy();
  if (!UndoEnabled() || FUndoing || FRedoing || FUndos.empty()) return false;
  SuspendUndo();
  FUndoing = true;
  {
    TFinally end([this] {
      FUndoing = false;
      ResumeUndo();
    });
    BeginUndo();
    TFinally close([this] { EndUndo(); });
    while (!FUndos.empty())
      if (!ReplayLast(FUndos, true)) break;
  }
  return true;
}

bool TdtpUndoStack::Redo() {
  FHost.CheckBusy();
  if (!UndoEnabled() || FUndoing || FRedoing || FRedos.empty()) return false;
  FRedoing = true;
  {
    TFinally end([this] { FRedoing = false; });
    BeginUndo();
    TFinally close([this] { EndUndo(); });
    while (!FRedos.empty())
      if (!ReplayLast(FRedos, false)) break;
  }
  return true;
}
