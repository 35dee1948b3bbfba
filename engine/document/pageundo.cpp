// Undo of the page list: a page added, deleted or moved is one command of the document. A
// deleted page's record holds the shape IDs of its tree in order and the page with its
// pictures, so the records of earlier steps find their shapes again once it is back. A page
// that could not be read whole also keeps its stored streams, which a save leaves as they are.

#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/pictures/resourcethread.h"
#include "engine/shapes/shapevalues.h"
#include "engine/storage/sdstorage.h"
#include "platform/core/finally.h"

#include <QBuffer>

namespace {

void CollectShapeIDs(const TdtpShape &Shape, std::vector<int32_t> &IDs) {
  IDs.push_back(Shape.ShapeID());
  for (int i = 0; i < Shape.GetShapeCount(); ++i) CollectShapeIDs(*Shape.GetShapes(i), IDs);
}

QByteArray ReadStoredStream(TsdStorage &Storage, const QString &Name) {
  QBuffer stream;
  stream.open(QIODevice::ReadWrite);
  if (Storage.StreamExists(Name)) Storage.ReadStream(Name, stream);
  return stream.data();
}

void RestoreStoredStream(TsdStorage &Storage, const QString &Name, const QByteArray &Data) {
  if (Data.isEmpty()) return;
  QByteArray copy = Data;
  QBuffer stream(&copy);
  stream.open(QIODevice::ReadOnly);
  Storage.WriteStream(Name, stream);
}

void AssignShapeIDs(TdtpShape &Shape, const std::vector<int32_t> &IDs, size_t &Next) {
  if (Next < IDs.size()) Shape.SetShapeID(IDs[Next++]);
  for (int i = 0; i < Shape.GetShapeCount(); ++i) AssignShapeIDs(*Shape.GetShapes(i), IDs, Next);
}

} // namespace

bool TdtpDocument::RecordsPageCommands() const { return !FLoading && (UndoEnabled() || RecordsRedo()); }

void TdtpDocument::RecordPageCommand(uint8_t Kind, const QString &Name, const QString &Value, const QByteArray &Data) {
  auto command = std::make_unique<TdtpCommand>(Kind, PageCommandID, Name, Value, Data);
  if (UndoEnabled())
    AddUndoCommand(std::move(command));
  else if (RecordsRedo())
    AddRedoCommand(std::move(command));
}

QByteArray TdtpDocument::PageRecord(TdtpPage &Page) {
  std::vector<int32_t> ids;
  CollectShapeIDs(Page, ids);
  QBuffer data;
  data.open(QIODevice::WriteOnly);
  WriteInt32(int32_t(ids.size()), data);
  for (int32_t id : ids) WriteInt32(id, data);
  WriteSizedStream(SaveShapeBlob(Page), data);
  const TStoredPageStreams stored = StoredPageStreams(IndexOfPage(&Page));
  WriteInt32(stored.Damaged ? 1 : 0, data);
  if (stored.Damaged) {
    WriteSizedStream(stored.Page, data);
    WriteSizedStream(stored.Thumb, data);
  }
  return data.data();
}

TdtpDocument::TStoredPageStreams TdtpDocument::StoredPageStreams(int Index) {
  TStoredPageStreams streams;
  const TdtpPage *page = Pages(Index);
  if (!page || !page->LoadFailed()) return streams;
  streams.Damaged = true;
  TResourceLockGuard lock;
  streams.Page = ReadStoredStream(*FStorage, PageStreamName(Index + 1));
  streams.Thumb = ReadStoredStream(*FStorage, ThumbStreamName(Index + 1));
  return streams;
}

void TdtpDocument::PutStoredPageStreams(int Index, const TStoredPageStreams &Streams) {
  TdtpPage *page = Pages(Index);
  if (!Streams.Damaged || !page) return;
  // Back under its number, as the file holds it: the next save copies it unchanged.
  TResourceLockGuard lock;
  RestoreStoredStream(*FStorage, PageStreamName(Index + 1), Streams.Page);
  RestoreStoredStream(*FStorage, ThumbStreamName(Index + 1), Streams.Thumb);
  page->SetLoadFailed(true);
  page->SetModified(false);
}

int TdtpDocument::RestorePage(int Index, const QByteArray &Record) {
  QByteArray bytes = Record;
  QBuffer data(&bytes);
  data.open(QIODevice::ReadOnly);
  const int32_t count = ReadInt32(data);
  if (count < 0 || count > data.bytesAvailable() / 4) throw EInvalidFile(QStringLiteral("Page record is corrupted"));
  std::vector<int32_t> ids(size_t(count), 0);
  for (int32_t &id : ids) id = ReadInt32(data);
  const QByteArray blob = ReadSizedStream(data);
  TStoredPageStreams stored;
  stored.Damaged = data.bytesAvailable() >= 4 && ReadInt32(data) == 1;
  if (stored.Damaged) {
    stored.Page = ReadSizedStream(data);
    stored.Thumb = ReadSizedStream(data);
  }
  auto page = std::make_unique<TdtpPage>();
  // Put together without records of its own: its shapes come with it, not one by one.
  {
    ++FQuietCount;
    TFinally quiet([this] { --FQuietCount; });
    page->SetDocument(this);
    LoadShapeBlob(*page, blob);
  }
  size_t next = 0;
  AssignShapeIDs(*page, ids, next);
  const int at = std::clamp(Index, 0, PageCount());
  if (stored.Damaged) {
    page->SetLoadFailed(true);
    page->SetModified(false);
  }
  PlacePage(at, std::move(page));
  PutStoredPageStreams(at, stored);
  return at;
}

bool TdtpDocument::ApplyPageCommand(const TdtpCommand &Command) {
  const int index = Command.Value.toInt();
  switch (Command.Kind) {
  case ckPageAdded:
    if (!Pages(index)) return false;
    DeletePage(index);
    return true;
  case ckPageDeleted:
  {
    const int at = RestorePage(index, Command.Data);
    if (RecordsPageCommands()) RecordPageCommand(ckPageAdded, QString(), QString::number(at));
    return true;
  }
  case ckPageMoved:
    if (!Pages(index)) return false;
    MovePage(index, Command.Name.toInt());
    return true;
  default:
    return false;
  }
}
