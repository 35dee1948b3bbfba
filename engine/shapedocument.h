#pragma once
// What a shape needs of the document it belongs to, and of the document's archive. The
// document core implements both; a shape without a document records nothing, notifies
// nobody and has no archive.

#include "engine/command.h"
#include "platform/gfx/types.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

class TdtpShape;
class TXmlNode;

// The named streams of the document's storage container, as the shapes use them: picture
// data of resources lives in streams named by the resources; names of temporary streams
// begin with "TMP".
class TdtpArchive {
public:
  virtual ~TdtpArchive() = default;
  virtual bool StreamExists(const QString &Name) const = 0;
  // The whole stream; raises when there is no stream of that name.
  virtual QByteArray ReadStream(const QString &Name) const = 0;
  // Stores Data under Name, replacing a stream of that name.
  virtual void WriteStream(const QString &Name, const QByteArray &Data) = 0;
  // A missing name does nothing.
  virtual void DeleteStream(const QString &Name) = 0;
  // "TMP", seven random decimal digits and Suffix, not yet used by any stream.
  virtual QString GetUniqueStreamName(const QString &Suffix) = 0;

  static bool IsTempStreamName(const QString &Name) { return Name.startsWith(QLatin1String("TMP")); }
};

enum class TdtpProgressType : uint8_t {
  ptLoad,
  ptSave,
  ptPrint,
  ptPrintFile,
  ptCreate,
  ptCreate2,
  ptLoadFile,
  ptSaveFile,
  ptWizard
};

class TdtpShapeDocument {
public:
  virtual ~TdtpShapeDocument() = default;

  // Identity: raised before each use, so the first number handed out is 1; never lowered.
  virtual int32_t NextShapeID() = 0;

  // State the shapes consult.
  virtual bool IsLoading() const = 0;
  // While set, no event fires and no repaint is requested.
  virtual bool SilentUpdate() const = 0;
  virtual bool GetShowHint() const = 0;
  virtual int PageCount() const = 0;
  // The document archive; nil when the document has none.
  virtual TdtpArchive *GetStorage() = 0;

  // Undo recording. UndoEnabled: recording is on and not suspended. RecordsRedo: an undo
  // step is being replayed and reverse commands are collected.
  virtual bool UndoEnabled() const = 0;
  virtual bool RecordsRedo() const = 0;
  // Both take ownership; the document frees what it does not keep.
  virtual void AddUndoCommand(std::unique_ptr<TdtpCommand> Command) = 0;
  virtual void AddRedoCommand(std::unique_ptr<TdtpCommand> Command) = 0;
  virtual void BeginUndo() = 0;
  virtual void EndUndo() = 0;
  virtual void SuspendUndo() = 0;
  virtual void ResumeUndo() = 0;
  virtual void MergeNextUndo() = 0;

  // Change and notification hooks.
  virtual void SetModified(bool Value) = 0;
  virtual void DoShapeChanged(TdtpShape *Shape) = 0;
  virtual void DoSelectionChanged() = 0;
  // The shape is about to be deleted: drop references to it, fire OnShapeDestroy.
  virtual void DoShapeDestroy(TdtpShape *Shape) = 0;
  // Repaint the screen area of the shape.
  virtual void InvalidateShape(TdtpShape *Shape) = 0;
  // Repaint (erasing the background) a rectangle of the document control.
  virtual void InvalidateScreenRect(const TRect &Rect) = 0;
  virtual void DoProgress(TdtpProgressType Type, int Count, int Total, float Percent) = 0;
  virtual void DoShapeLoadAdditionalInfo(TdtpShape *Shape, TXmlNode &Node) = 0;
  virtual void DoShapeSaveAdditionalInfo(TdtpShape *Shape, TXmlNode &Node) = 0;

  // Pixel offsets around the pointer that the pixel hit tests try in order; (0, 0) for an
  // index out of range.
  virtual int SmartHitPointCount() const { return 1; }
  virtual TPoint GetSmartHitPoints(int Index) const {
    (void)Index;
    return TPoint{};
  }

  // Document millimetres to pixels of the document control and back.
  virtual TFloatPoint DocToScreen(TFloatPoint P) const = 0;
  virtual TFloatPoint ScreenToDoc(TFloatPoint P) const = 0;
};
