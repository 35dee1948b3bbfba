#pragma once
// A small document and archive for shape tests: records commands like the document core
// does (groups, no merging), replays undo and redo steps, and counts notifications.

#include "engine/shapes/shape.h"

#include <map>
#include <stdexcept>
#include <vector>

class TTestArchive : public TdtpArchive {
public:
  bool StreamExists(const QString &Name) const override { return Streams.count(Name) > 0; }
  QByteArray ReadStream(const QString &Name) const override {
    auto it = Streams.find(Name);
    if (it == Streams.end()) throw EInvalidFile(QStringLiteral("Stream \"%1\" not found in the storage").arg(Name));
    return it->second;
  }
  void WriteStream(const QString &Name, const QByteArray &Data) override { Streams[Name] = Data; }
  void DeleteStream(const QString &Name) override { Streams.erase(Name); }
  QString GetUniqueStreamName(const QString &Suffix) override {
    QString n;
    do
      n = QStringLiteral("TMP%1%2").arg(++FNext, 7, 10, QLatin1Char('0')).arg(Suffix);
    while (StreamExists(n));
    return n;
  }
  std::map<QString, QByteArray> Streams;

private:
  int FNext = 0;
};

class TTestDocument : public TdtpShapeDocument {
public:
  int32_t NextShapeID() override { return ++Counter; }
  bool IsLoading() const override { return Loading; }
  bool SilentUpdate() const override { return Silent; }
  bool GetShowHint() const override { return ShowHint; }
  int PageCount() const override { return Pages; }
  TdtpArchive *GetStorage() override { return HasArchive ? &Archive : nullptr; }

  bool UndoEnabled() const override { return Enabled && Suspended == 0; }
  bool RecordsRedo() const override { return Undoing; }
  void AddUndoCommand(std::unique_ptr<TdtpCommand> C) override {
    Group(*C);
    Undos.push_back(std::move(C));
  }
  void AddRedoCommand(std::unique_ptr<TdtpCommand> C) override {
    if (!Undoing) return;
    Group(*C);
    Redos.push_back(std::move(C));
  }
  void BeginUndo() override { ++GroupCount; }
  void EndUndo() override {
    if (--GroupCount == 0) GroupStarted = false;
  }
  void SuspendUndo() override { ++Suspended; }
  void ResumeUndo() override { --Suspended; }
  void MergeNextUndo() override { ++MergeRequests; }

  void SetModified(bool Value) override { Modified = Value; }
  bool IsModified() const override { return Modified; }
  void DoShapeChanged(TdtpShape *) override { ++ShapeChanges; }
  void DoSelectionChanged() override { ++SelectionChanges; }
  void DoShapeDestroy(TdtpShape *S) override { Destroyed.push_back(S); }
  void InvalidateShape(TdtpShape *) override { ++Repaints; }
  void InvalidateScreenRect(const TRect &) override { ++Repaints; }
  void DoProgress(TdtpProgressType, int Count, int Total, float) override { Progress.push_back({Count, Total}); }
  void DoShapeLoadAdditionalInfo(TdtpShape *, TXmlNode &) override { ++LoadInfos; }
  void DoShapeSaveAdditionalInfo(TdtpShape *, TXmlNode &) override { ++SaveInfos; }
  int SmartHitPointCount() const override { return int(HitPoints.size()); }
  TPoint GetSmartHitPoints(int Index) const override {
    return Index >= 0 && Index < int(HitPoints.size()) ? HitPoints[size_t(Index)] : TPoint{};
  }
  TFloatPoint DocToScreen(TFloatPoint P) const override { return TFloatPoint{P.X * Zoom, P.Y * Zoom}; }
  TFloatPoint ScreenToDoc(TFloatPoint P) const override { return TFloatPoint{P.X / Zoom, P.Y / Zoom}; }

  // One undo step over Root, as the document does it.
  void Undo(TdtpShape &Root) {
    ++Suspended;
    Undoing = true;
    BeginUndo();
    while (!Undos.empty()) {
      std::unique_ptr<TdtpCommand> c = std::move(Undos.back());
      Undos.pop_back();
      Root.ApplyCommand(c.get());
      if (!c->ContinuesGroup) break;
    }
    EndUndo();
    Undoing = false;
    --Suspended;
  }
  void Redo(TdtpShape &Root) {
    BeginUndo();
    while (!Redos.empty()) {
      std::unique_ptr<TdtpCommand> c = std::move(Redos.back());
      Redos.pop_back();
      Root.ApplyCommand(c.get());
      if (!c->ContinuesGroup) break;
    }
    EndUndo();
  }

  int32_t Counter = 0;
  bool Loading = false, Silent = false, ShowHint = false, Enabled = true, Undoing = false, Modified = false;
  bool HasArchive = true;
  int Pages = 1, Suspended = 0, GroupCount = 0, MergeRequests = 0;
  int ShapeChanges = 0, SelectionChanges = 0, Repaints = 0, LoadInfos = 0, SaveInfos = 0;
  bool GroupStarted = false;
  float Zoom = 2;
  std::vector<TPoint> HitPoints{TPoint{0, 0}};
  std::vector<std::unique_ptr<TdtpCommand>> Undos, Redos;
  std::vector<TdtpShape *> Destroyed;
  std::vector<std::pair<int, int>> Progress;
  TTestArchive Archive;

private:
  void Group(TdtpCommand &C) {
    if (GroupCount > 0) {
      if (GroupStarted) C.ContinuesGroup = true;
      GroupStarted = true;
    }
  }
};

// A shape with a picture stream in the archive, named by the value element "ArchiveName"
// of its "Picture" element, and a recorded integer property "Level".
class TTestPictureShape : public TdtpShape {
  ORV_SHAPE_CLASS(TTestPictureShape)
public:
  QString ArchiveName;
  int Level = 0;
  int LoadedCalls = 0;

  void SetLevel(int Value) {
    if (Value == Level) return;
    RecordUndoInteger(ckProperty, QStringLiteral("Level"), Level);
    Level = Value;
    Changed();
  }
  // Stores Data as a new temporary stream of the shape's archive.
  void SetPicture(const QByteArray &Data) {
    TdtpArchive *a = GetStorage();
    ArchiveName = a->GetUniqueStreamName(QStringLiteral(".hck"));
    a->WriteStream(ArchiveName, Data);
  }
  QByteArray Picture() const {
    TdtpArchive *a = GetStorage();
    return a && a->StreamExists(ArchiveName) ? a->ReadStream(ArchiveName) : QByteArray();
  }
  void SetPropertyByName(const QString &Name, const QString &Value) override {
    TdtpShape::SetPropertyByName(Name, Value);
    if (Name == QLatin1String("Level")) SetLevel(TextToInt(Value));
  }
  void ListStorageNames(QStringList &Names) const override {
    TdtpShape::ListStorageNames(Names);
    if (!ArchiveName.isEmpty()) Names.append(ArchiveName);
  }
  void SaveToXml(TXmlNode *Node) override;
  void LoadFromXml(TXmlNode *Node) override;
  void Loaded() override { ++LoadedCalls; }
  TdtpStorageMode GetStorageMode() const override { return Mode; }
  void SetStorageMode(TdtpStorageMode Value) override { Mode = Value; }

  TdtpStorageMode Mode = TdtpStorageMode::smArchive;
  // The storage mode in force during the last SaveToXml.
  TdtpStorageMode ModeWhileSaving = TdtpStorageMode::smNone;
};

// A composite shape whose constructor makes two built-in (Locked) children.
class TTestCompositeShape : public TdtpShape {
  ORV_SHAPE_CLASS(TTestCompositeShape)
public:
  TTestCompositeShape();
};

// Fails to read an element whose "Fail" value is true.
class TTestFragileShape : public TdtpShape {
  ORV_SHAPE_CLASS(TTestFragileShape)
public:
  void LoadFromXml(TXmlNode *Node) override;
};

void RegisterTestShapeClasses();

// A shape's XML under a root "shape", written as text or in the binary encoding.
QByteArray SaveText(TdtpShape &Shape);
QByteArray SaveBinary(TdtpShape &Shape);
// A shape created from XML in either encoding, by the class its "ClassName" names.
std::unique_ptr<TdtpShape> LoadShape(const QByteArray &Bytes);
// The names of a node's child elements in order.
std::vector<QString> ElementNames(const TXmlNode &Node);
