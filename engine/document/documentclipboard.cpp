// Cut, copy and paste of the selected shapes as "Selection" XML text, through the system
// clipboard or the document's internal buffer.

#include "engine/document/document.h"
#include "engine/document/documentbracket.h"
#include "engine/storage/xmlfactory.h"
#include "platform/xml/xmlerror.h"
#include "platform/xml/xmltext.h"
#include "platform/xml/xmlvalues.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>

namespace {

const QString SelectionElement = QStringLiteral("Selection");
const QString ShapeElement = QStringLiteral("shape");
const QString PlainText = QStringLiteral("text/plain");
constexpr int Base64LineLength = 76;

// The system clipboard; nil without a GUI application (documents made for previews and tests).
QClipboard *SystemClipboard() {
  return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

QString Base64Lines(const QByteArray &Data) {
  const QString flat = XmlEncodeBase64(Data);
  QString text;
  text.reserve(flat.size() + flat.size() / Base64LineLength * 2);
  for (qsizetype at = 0; at < flat.size(); at += Base64LineLength) {
    if (at > 0) text += QLatin1String("\r\n");
    text += QStringView(flat).mid(at, Base64LineLength);
  }
  return text;
}

// The class a pasted element makes. Pages are never pasted as shapes of a page: a selection
// text from outside that names one gets a plain shape, like an unknown class.
const TShapeClassInfo &PasteClass(const TXmlNode &Element) {
  const TShapeClassInfo &cls = ShapeRegistryLookup(Element.ReadString(u"ClassName"));
  return cls.InheritsFrom("TdtpPage") ? TdtpShape::StaticClass() : cls;
}

struct TPastedShape {
  const TShapeClassInfo *ShapeClass;
  QByteArray Blob;
};

} // namespace

void TdtpDocument::SetUseClipboard(bool Value) {
  if (Value) FClipboardBuffer.clear();
  FUseClipboard = Value;
}

QString TdtpDocument::SelectionToXml() { return QString::fromUtf8(SelectionUtf8()); }

QByteArray TdtpDocument::SelectionUtf8() {
  if (!HasSelection()) return QByteArray();
  auto xml = CreateXmlDocument(SelectionElement);
  TXmlNode *root = xml->Root();
  // Each shape's element is written and dropped before the next: the Base64 values of a large
  // selection are never held all at once.
  TXmlChildWriter out(*xml);
  const std::vector<TdtpShape *> shapes = SelectedShapes();
  // The text of a large selection is some hundred megabytes: once the first shapes tell how large
  // it grows, it is given its room at once rather than copied at each doubling.
  constexpr size_t Sample = 64;
  for (size_t i = 0; i < shapes.size(); ++i) {
    if (i == Sample && shapes.size() > 4 * Sample) out.Reserve(out.Size() / Sample * (shapes.size() - Sample) * 9 / 8);
    TdtpShape *shape = shapes[i];
    TXmlNode *node = root->NodeNew(ShapeElement);
    // The blob first: the element then holds it as its own value, ahead of "ClassName".
    node->SetValue(Base64Lines(SaveShapeBlob(*shape)));
    node->WriteString(QStringLiteral("ClassName"), shape->ClassName());
    out.Add(*node);
    root->NodeDelete(root->NodeIndexOf(node));
  }
  return out.Finish();
}

int TdtpDocument::PasteXml(const QString &Text) {
  if (!GetCurrentPage()) return 0;
  auto xml = CreateXmlDocument(QString());
  try {
    xml->ReadFromString(Text.toUtf8());
  } catch (const EXmlError &) {
    return 0;
  }
  TXmlNode *root = xml->Root();
  if (!root || root->Name() != SelectionElement || root->NodeCount() == 0) return 0;

  // Decode and check every blob before the document changes: text from another program must
  // not leave half a paste behind.
  // A paste that would take the page past its bound is refused whole, the shapes that the
  // pasted ones hold counted too.
  std::vector<TPastedShape> pasted;
  TSavedShapeCounter counter;
  int64_t shapes = CountPageShapes(*GetCurrentPage());
  for (int i = 0; i < root->NodeCount(); ++i) {
    TXmlNode *node = root->Nodes(i);
    if (node->ElementType() != xeElement || node->Name() != ShapeElement) continue;
    TPastedShape item{&PasteClass(*node), node->BinaryString()};
    const std::unique_ptr<TNativeXml> blob = CheckShapeBlob(item.Blob);
    shapes += blob ? counter.Of(*blob->Root(), *item.ShapeClass) : 1;
    pasted.push_back(std::move(item));
  }
  if (shapes > MaxPageShapes)
    throw EDocumentError(QStringLiteral("The page cannot hold more than %1 shapes").arg(MaxPageShapes));

  ORV_UPDATE_BRACKET;
  ClearSelection();
  int added = 0;
  for (const TPastedShape &item : pasted) {
    std::unique_ptr<TdtpShape> made = item.ShapeClass->Create();
    TdtpShape *shape = made.get();
    AddShape(std::move(made));
    LoadShapeBlob(*shape, item.Blob);
    shape->Pasted();
    shape->InvalidateCaches();
    shape->SetSelected(true);
    ++added;
  }
  return added;
}

void TdtpDocument::CopyToClipboard() {
  CheckBusy();
  if (!HasSelection()) return;
  ORV_UNDO_BRACKET;
  QByteArray text = SelectionUtf8();
  QClipboard *clipboard = FUseClipboard ? SystemClipboard() : nullptr;
  if (clipboard) {
    // The UTF-8 bytes as they are: plain text, as other programs ask for it, without a UTF-16
    // copy of them.
    auto data = std::make_unique<QMimeData>();
    data->setData(PlainText, text);
    clipboard->setMimeData(data.release());
  } else {
    FClipboardBuffer = QString::fromUtf8(text);
  }
  FClipboardSourcePage = GetCurrentPage();
}

void TdtpDocument::CutToClipboard() {
  CheckBusy();
  ORV_UNDO_BRACKET;
  CopyToClipboard();
  DeleteSelection();
  FClipboardSourcePage = nullptr;
}

bool TdtpDocument::CanPaste() {
  if (QClipboard *clipboard = FUseClipboard ? SystemClipboard() : nullptr) {
    // The bytes of plain text are looked at where the clipboard has them, not its whole text.
    const QMimeData *data = clipboard->mimeData();
    if (data && data->hasFormat(PlainText)) return data->data(PlainText).startsWith("<?xml");
    return clipboard->text().startsWith(QLatin1String("<?xml"));
  }
  return !FClipboardBuffer.isEmpty();
}

void TdtpDocument::PasteFromClipboard() {
  CheckBusy();
  ORV_UNDO_BRACKET;
  QClipboard *clipboard = FUseClipboard ? SystemClipboard() : nullptr;
  if (PasteXml(clipboard ? clipboard->text() : FClipboardBuffer) == 0) return;
  TdtpPage *page = GetCurrentPage();
  if (page == FClipboardSourcePage)
    for (TdtpShape *shape : SelectedShapes()) {
      const TFloatPoint offset = shape->GetPasteOffset();
      shape->SetBoundingLeft(shape->GetBoundingLeft() + offset.X);
      shape->SetBoundingTop(shape->GetBoundingTop() + offset.Y);
    }
  FClipboardSourcePage = page;
  CopyToClipboard();
}
