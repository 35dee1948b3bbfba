#pragma once
// The undo and redo stacks of a document: grouping of the commands of one user action into
// one step, folding of repeated changes of one property, the memory budget of the undo
// stack, suspension, and the replay of a step through the document.

#include "engine/shapes/command.h"
#include "platform/core/exception.h"

#include <cstdint>
#include <memory>
#include <vector>

ORV_DECLARE_EXCEPTION(EUndoError, Exception);

// What the stacks need of their document.
class TdtpUndoHost {
public:
  virtual ~TdtpUndoHost() = default;
  // The update bracket that every undo group opens and closes.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  // Replays one command on the shapes; true when some object applied it.
  virtual bool ApplyCommand(const TdtpCommand *Command) = 0;
  // Raises "Threading error (working already)" while the document is busy.
  virtual void CheckBusy() const = 0;
};

class TdtpUndoStack {
public:
  // Largest sum of TdtpCommand::GetSize over the undo list, past which the oldest steps are
  // dropped whole; the step being recorded stays whole even past it. The redo list has no
  // budget.
  static constexpr int64_t MaxUndoSize = 104857600;

  explicit TdtpUndoStack(TdtpUndoHost &Host) : FHost(Host) {}
  TdtpUndoStack(const TdtpUndoStack &) = delete;
  TdtpUndoStack &operator=(const TdtpUndoStack &) = delete;

  // Takes ownership. Frees the command unless recording is on; groups it inside an open
  // BeginUndo; folds it into the last command when that is a change of the same property
  // (or effect property) of the same shape with the same old value, and after MergeNextUndo
  // into the command of that shape and property anywhere in the last step;
  // a new change (not a redo) empties the redo list; then trims the oldest commands to the
  // budget.
  void AddUndoCommand(std::unique_ptr<TdtpCommand> Command);
  // Takes ownership. Kept (grouped) only while an undo step runs, else freed.
  void AddRedoCommand(std::unique_ptr<TdtpCommand> Command);

  // Opens an undo group and the host's update bracket.
  void BeginUndo();
  // Raises "EndUndo called more often than BeginUndo" (the count stays 0, the update
  // bracket untouched) without an open group; else closes the host's update bracket.
  void EndUndo();
  void SuspendUndo() { ++FSuspendCount; }
  // Raises "ResumeUndo called more often than SuspendUndo" (nothing changed) when recording
  // is not suspended.
  void ResumeUndo();
  // The next command folds into the last step's command of the same shape and property;
  // the request is used up by that next command, folded or not.
  void MergeNextUndo() { FMerge = true; }

  // One step each. Both raise while the host is busy and do nothing (false) unless
  // UndoEnabled, with an empty list, or while an undo or redo step runs already (event
  // handlers fire inside them). An exception while a command replays ends the step after
  // freeing that command; the commands still listed stay.
  bool Undo();
  bool Redo();
  // Empties both lists.
  void ClearUndo();

  // Recording is on: the enabled flag is set and recording is not suspended.
  bool UndoEnabled() const { return FEnabled && FSuspendCount == 0; }
  bool EnabledFlag() const { return FEnabled; }
  // Switching it off empties both lists.
  void SetUndoEnabled(bool Value);
  // An undo step replays; reverse commands are collected for redo.
  bool IsUndoing() const { return FUndoing; }
  bool IsRedoing() const { return FRedoing; }

  int UndoCount() const { return int(FUndos.size()); }
  int RedoCount() const { return int(FRedos.size()); }
  // Nil outside the range.
  const TdtpCommand *Undos(int Index) const;
  const TdtpCommand *Redos(int Index) const;
  int64_t UndoSize() const { return FUndoSize; }
  int GroupCount() const { return FGroupCount; }
  int SuspendCount() const { return FSuspendCount; }
  bool MergePending() const { return FMerge; }

private:
  void Group(TdtpCommand &Command);
  // Takes the last command out of List and replays it; the returned flag is its
  // ContinuesGroup.
  bool ReplayLast(std::vector<std::unique_ptr<TdtpCommand>> &List, bool CountsSize);

  TdtpUndoHost &FHost;
  std::vector<std::unique_ptr<TdtpCommand>> FUndos, FRedos;
  int64_t FUndoSize = 0;
  // Index of the first command of the last step in FUndos (a command that does not continue
  // a group starts a step).
  size_t FLastStepStart = 0;
  bool FEnabled = true;
  int FSuspendCount = 0;
  int FGroupCount = 0;
  bool FGroupStarted = false;
  bool FMerge = false;
  bool FUndoing = false;
  bool FRedoing = false;
};
