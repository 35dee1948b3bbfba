/*
 * Reads XML text into a tree of nodes and writes such a tree back as text. The parser makes one
 * pass over the bytes with a stack of open elements: a start tag pushes, an end tag pops, and
 * other content goes to the element on top. The writer walks the tree into a byte buffer and
 * chooses layout and escaping so that the parser gets the same content back. A document can also
 * be written with its child elements supplied one at a time: construct the child writer, call Add
 * for each element, then Finish once. Node and depth limits are counted the same way on both
 * sides.
 */
#include "platform/xml/xmltext.h"

#include "platform/xml/nativexml.h"
#include "platform/xml/xmlerror.h"
#include "platform/xml/xmloutbuffer.h"
#include "platform/xml/xmlvalues.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Takes a single byte, so callers holding a QChar test for a value below 128 first: U+0120 cut
// down to a char would be 0x20, a space.
inline bool IsSpace(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

// Code must be a valid code point, which DecodeEntity checks before the call. U+20AC takes the
// three-byte branch and gives E2 82 AC.
inline void AppendUtf8(std::string &Out, uint32_t Code) {
  if (Code < 0x80) {
    Out += char(Code);
  } else if (Code < 0x800) {
    Out += char(0xC0 | (Code >> 6));
    Out += char(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    Out += char(0xE0 | (Code >> 12));
    Out += char(0x80 | ((Code >> 6) & 0x3F));
    Out += char(0x80 | (Code & 0x3F));
  } else {
    Out += char(0xF0 | (Code >> 18));
    Out += char(0x80 | ((Code >> 12) & 0x3F));
    Out += char(0x80 | ((Code >> 6) & 0x3F));
    Out += char(0x80 | (Code & 0x3F));
  }
}

// Decodes the entity starting at P ("&" ... ";") into Out; false when it is not one we know.
bool DecodeEntity(const char *P, const char *End, std::string &Out, const char *&Next) {
  // A stray "&" must not set off a search through the whole text. Twelve bytes hold the longest
  // reference accepted: "&#x", eight digits and ";".
  const char *Limit = End - P > 12 ? P + 12 : End;
  const char *Semi = static_cast<const char *>(std::memchr(P, ';', size_t(Limit - P)));
  if (!Semi) return false;
  const std::string_view Name(P + 1, size_t(Semi - P - 1));
  // Next is set before the name has been checked, so it means something only when the result is
  // true. Out is left untouched on false.
  Next = Semi + 1;
  if (Name == "lt") Out += '<';
  else if (Name == "gt") Out += '>';
  else if (Name == "amp") Out += '&';
  else if (Name == "quot") Out += '"';
  else if (Name == "apos") Out += '\'';
  else if (Name.size() >= 2 && Name[0] == '#') {
    const bool Hex = Name[1] == 'x' || Name[1] == 'X';
    const std::string_view Digits = Name.substr(Hex ? 2 : 1);
    // Eight digits at most keep Code within 32 bits, since FFFFFFFF just fits, so the loop below
    // cannot overflow.
    if (Digits.empty() || Digits.size() > 8) return false;
    uint32_t Code = 0;
    for (const char C : Digits) {
      int D;
      if (C >= '0' && C <= '9') D = C - '0';
      else if (Hex && C >= 'a' && C <= 'f') D = C - 'a' + 10;
      else if (Hex && C >= 'A' && C <= 'F') D = C - 'A' + 10;
      else return false;
      Code = Code * (Hex ? 16 : 10) + uint32_t(D);
    }
    // Zero, surrogates and values past the last code point are no characters. Decode then keeps
    // the reference as literal text.
    if (Code == 0 || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return false;
    AppendUtf8(Out, Code);
  } else {
    return false;
  }
  return true;
}

// Parses one document per instance. FP moves forward through the bytes, and these must stay alive
// during Run because the interned keys point into them.
class TParser {
public:
  TParser(QByteArrayView Data, TNativeXml &Document)
      : FBegin(Data.data()), FP(Data.data()), FEnd(Data.data() + Data.size()), FDocument(&Document),
        FPreserve(Document.XmlFormat() == xfPreserve) {}

  // The order of the tests matters: "<!--" and "<![CDATA[" also begin with "<!", and would be
  // skipped as declarations if that were tested first. Each branch leaves FP just after what it
  // consumed.
  std::vector<std::unique_ptr<TXmlNode>> Run() {
    if (FEnd - FP >= 3 && std::memcmp(FP, "\xEF\xBB\xBF", 3) == 0) FP += 3;
    while (FP < FEnd) {
      if (*FP != '<') {
        const char *Start = FP;
        const char *Lt = static_cast<const char *>(std::memchr(FP, '<', size_t(FEnd - FP)));
        FP = Lt ? Lt : FEnd;
        TextRun(Start, FP);
      } else if (Starts("</")) {
        EndTag();
      } else if (Starts("<?")) {
        Instruction();
      } else if (Starts("<!--")) {
        const char *Start = FP + 4;
        const char *Stop = Find(Start, "-->", "unterminated comment");
        Add(std::make_unique<TXmlNode>(FDocument, xeComment, QString(), Utf8(Start, Stop)));
        FP = Stop + 3;
      } else if (Starts("<![CDATA[")) {
        const char *Start = FP + 9;
        const char *Stop = Find(Start, "]]>", "unterminated CDATA section");
        // Comments and instructions may stand at the top level, but CDATA is character content and
        // needs an open element, like text that is not blank.
        if (FStack.empty()) Fail(FP, "CDATA section outside the document element");
        Add(std::make_unique<TXmlNode>(FDocument, xeCData, QString(), Utf8(Start, Stop)));
        FP = Stop + 3;
      } else if (Starts("<!")) {
        SkipMarkupDeclaration();
      } else {
        StartTag();
      }
    }
    // The top of the stack is the innermost open element, so "<a><b>" reports "b".
    if (!FStack.empty())
      Fail(FEnd, "element \"" + FStack.back()->Name().toStdString() + "\" is not closed");
    return std::move(FTop);
  }

private:
  // The position is worked out here by rescanning from the start, so normal parsing pays nothing
  // for it. The column counts UTF-16 units, not bytes: after two "é" (four bytes) it is 3.
  [[noreturn]] void Fail(const char *At, const std::string &Reason) const {
    int Line = 1;
    const char *LineStart = FBegin;
    for (const char *P = FBegin; P < At; ++P)
      if (*P == '\n') {
        ++Line;
        LineStart = P + 1;
      }
    const int Column = int(QString::fromUtf8(LineStart, At - LineStart).size()) + 1;
    throw EXmlParseError(QStringLiteral("XML parse error at line %1, column %2: %3")
                             .arg(Line)
                             .arg(Column)
                             .arg(QString::fromStdString(Reason)));
  }

  // The length is compared first, so a prefix cut off by the end of the data is never read past
  // it.
  bool Starts(const char *Prefix) const {
    const size_t N = std::strlen(Prefix);
    return size_t(FEnd - FP) >= N && std::memcmp(FP, Prefix, N) == 0;
  }

  // Returns the start of the terminator, which the caller steps over itself. The search begins
  // after the opening mark, so the dashes of "<!-->" do not also close the comment. A failure is
  // reported at FP, where the construct begins.
  const char *Find(const char *From, std::string_view Terminator, const char *Reason) const {
    const std::string_view Rest(From, size_t(FEnd - From));
    const size_t At = Rest.find(Terminator);
    if (At == std::string_view::npos) Fail(FP, Reason);
    return From + At;
  }

  // Called before a node is linked in. XmlMaxNodes nodes are still accepted, and the next one is
  // refused.
  void Counted() {
    if (++FNodeCount > XmlMaxNodes) Fail(FP, "more nodes than a document may hold");
  }

  // Passes ownership to the top-level list or to the innermost open element. Attributes do not
  // come this way, since their element is not in the tree yet when they are read.
  void Add(std::unique_ptr<TXmlNode> Node) {
    Counted();
    if (FStack.empty())
      FTop.push_back(std::move(Node));
    else
      FStack.back()->AppendParsed(std::move(Node));
  }

  // Names and short texts repeat a lot; sharing one QString per distinct text saves allocations.
  // The texts are kept in a table open-addressed by their bytes' hash: a document of one shape
  // (an undo record, a pasted shape) has some dozens of them, and is read many times over.
  QString Intern(const char *S, const char *E) {
    // The key is a view of the input, not a copy. Only pointers into the input may be passed here,
    // never into FScratch, whose bytes change with later calls.
    const std::string_view Key(S, size_t(E - S));
    if (FStrings.empty()) FStrings.resize(64);
    size_t At = SlotOf(Key);
    if (FStrings[At].Used) return FStrings[At].Value;
    QString Value = XmlFromUtf8(S, E - S);
    // Growing at three quarters leaves free slots, and a free slot is what ends the probing in
    // SlotOf for a new key. With 64 slots the 49th text triggers it: 49 * 4 = 196 is more than 64
    // * 3 = 192.
    if ((FInterned + 1) * 4 > FStrings.size() * 3) {
      std::vector<TInterned> Old(FStrings.size() * 2);
      Old.swap(FStrings);
      for (TInterned &Entry : Old)
        if (Entry.Used) FStrings[SlotOf(Entry.Key)] = std::move(Entry);
      // The mask has changed with the size, so the slot found before the growth no longer applies.
      At = SlotOf(Key);
    }
    FStrings[At] = TInterned{Key, Value, true};
    ++FInterned;
    return Value;
  }

  // The slot that holds Key, or the free one where it goes.
  size_t SlotOf(std::string_view Key) const {
    uint64_t Hash = 14695981039346656037ull; // FNV-1a
    for (const char C : Key) Hash = (Hash ^ uint8_t(C)) * 1099511628211ull;
    // The mask replaces a division and works only for a power of two: 64 slots give 63. Probing
    // wraps with it as well, from slot 63 to slot 0.
    const size_t Mask = FStrings.size() - 1;
    size_t At = size_t(Hash) & Mask;
    while (FStrings[At].Used && FStrings[At].Key != Key) At = (At + 1) & Mask;
    return At;
  }

  static QString Utf8(const char *S, const char *E) { return XmlFromUtf8(S, E - S); }

  // Resolves references in a text or an attribute value. "a&lt;b&x;" becomes "a<b&x;", because an
  // unknown reference stays as it is written.
  QString Decode(const char *S, const char *E) {
    const char *Amp = static_cast<const char *>(std::memchr(S, '&', size_t(E - S)));
    // Without "&" nothing needs decoding. Only texts of up to five bytes are interned, as longer
    // ones would fill the table with entries that seldom repeat.
    if (!Amp) return E - S <= 5 ? Intern(S, E) : Utf8(S, E);
    FScratch.assign(S, size_t(Amp - S));
    const char *P = Amp;
    while (P < E) {
      if (*P == '&') {
        const char *Next = nullptr;
        if (DecodeEntity(P, E, FScratch, Next)) {
          P = Next;
          continue;
        }
      }
      // Reached for ordinary bytes and for an "&" that begins no known reference. Only that one
      // byte is taken, so a reference right after it is still found.
      FScratch += *P++;
    }
    return XmlFromUtf8(FScratch.data(), qsizetype(FScratch.size()));
  }

  // Receives the raw bytes between two pieces of markup. Blankness is judged before decoding, so
  // "&#32;" counts as text and not as layout; WriteElement relies on this.
  void TextRun(const char *S, const char *E) {
    bool Blank = true;
    for (const char *P = S; P < E; ++P)
      if (!IsSpace(*P)) {
        Blank = false;
        break;
      }
    // Blank text at the top level is dropped in each format, even when white space is preserved
    // elsewhere.
    if (FStack.empty()) {
      if (!Blank) Fail(S, "text outside the document element");
      return;
    }
    TXmlNode *Current = FStack.back();
    if (Blank) {
      // White space that is an element's whole content is its value, not layout.
      const bool WholeContent = Current->NodeCount() == Current->AttributeCount() && !Current->HasOwnValue() &&
                                FEnd - E >= 2 && E[1] == '/';
      // "<a> </a>" keeps its space as the value of a. In "<a> <b/></a>" the space is followed by a
      // start tag, so it is dropped, or becomes a white space node under xfPreserve.
      if (WholeContent)
        Current->AppendParsedText(Intern(S, E));
      else if (FPreserve)
        Add(std::make_unique<TXmlNode>(FDocument, xeWhiteSpace, QString(), Intern(S, E)));
      return;
    }
    // Text after other content is a node of its own.
    if (!Current->TakesParsedTextAsValue()) Counted();
    // This path does not go through Add, so the node had to be counted separately above.
    Current->AppendParsedText(Decode(S, E));
  }

  void SkipSpace(const char *&P, const char *End) const {
    while (P < End && IsSpace(*P)) ++P;
  }

  // Reads attributes up to End or, inside a tag, up to ">" or "/>"; P is left there.
  void Attributes(const char *&P, const char *End, TXmlNode *Node, bool InTag) {
    // Besides start tags this serves the xml declaration and the style sheet instruction, where
    // End is the "?>" already found and reaching it is the normal way out.
    for (;;) {
      SkipSpace(P, End);
      if (P >= End) {
        if (InTag) Fail(P, "unterminated start tag");
        return;
      }
      if (InTag && (*P == '>' || (*P == '/' && P + 1 < End && P[1] == '>'))) return;
      const char *NameStart = P;
      while (P < End && !IsSpace(*P) && *P != '=' && *P != '>' && *P != '/') ++P;
      // An empty name means that P stands on "=", "/" or ">" where a name should begin.
      if (P == NameStart) Fail(P, "malformed attribute");
      const char *NameEnd = P;
      SkipSpace(P, End);
      if (P >= End || *P != '=') Fail(P, "attribute without a value");
      ++P;
      SkipSpace(P, End);
      if (P >= End || (*P != '"' && *P != '\'')) Fail(P, "attribute value without quotes");
      const char Quote = *P++;
      // Only the opening quote character ends the value, so ">", line breaks and the other kind of
      // quote may stand inside it.
      const char *Close = static_cast<const char *>(std::memchr(P, Quote, size_t(End - P)));
      if (!Close) Fail(P, "unterminated attribute value");
      Counted();
      auto Attribute = std::make_unique<TXmlNode>(FDocument, xeAttribute, Intern(NameStart, NameEnd), Decode(P, Close));
      // The writer uses the same quote again, which keeps the choice through a round trip.
      Attribute->SetQuoteStyle(Quote == '"' ? qsDouble : qsSingle);
      Node->AppendParsed(std::move(Attribute));
      P = Close + 1;
    }
  }

  void StartTag() {
    const char *Tag = FP;
    const char *P = FP + 1;
    const char *NameStart = P;
    while (P < FEnd && !IsSpace(*P) && *P != '/' && *P != '>') ++P;
    auto Element = std::make_unique<TXmlNode>(FDocument, xeElement, Intern(NameStart, P));
    Attributes(P, FEnd, Element.get(), true);
    TXmlNode *Node = Element.get();
    // Attributes returns inside a tag only at ">" or "/>" and throws otherwise, so reading P here
    // stays in range and one character tells the two apart.
    const bool Open = *P == '>';
    // An element at XmlMaxDepth (the document element is at 1), open or empty, is refused, as
    // the binary reader and both writers refuse it.
    if (int(FStack.size()) + 1 >= XmlMaxDepth) Fail(Tag, "elements nested too deeply");
    FP = P + (Open ? 1 : 2);
    // The element is added before it is pushed; the other way round it would become its own child.
    // Node keeps its address after the move, because only the owning pointer changes hands.
    Add(std::move(Element));
    if (Open) FStack.push_back(Node);
  }

  void EndTag() {
    const char *Tag = FP;
    const char *P = FP + 2;
    const char *NameStart = P;
    while (P < FEnd && !IsSpace(*P) && *P != '>') ++P;
    const char *NameEnd = P;
    SkipSpace(P, FEnd);
    if (P >= FEnd || *P != '>') Fail(Tag, "unterminated end tag");
    // White space before ">" is accepted, so "</a >" closes "a". The name must equal that of the
    // innermost open element, which rules out overlapping elements.
    const QString Name = Intern(NameStart, NameEnd);
    if (FStack.empty()) Fail(Tag, "end tag \"" + Name.toStdString() + "\" without a start tag");
    if (FStack.back()->Name() != Name)
      Fail(Tag, "end tag \"" + Name.toStdString() + "\" does not close \"" + FStack.back()->Name().toStdString() + "\"");
    FStack.pop_back();
    FP = P + 1;
  }

  void Instruction() {
    const char *Start = FP + 2;
    const char *Stop = Find(Start, "?>", "unterminated processing instruction");
    const std::string_view Content(Start, size_t(Stop - Start));
    // The target must match as a whole word: "xml-stylesheet" begins with "xml", but the "-" after
    // it is no white space, so it is not taken for a declaration.
    auto TargetIs = [&](std::string_view Target) {
      return Content.substr(0, Target.size()) == Target &&
             (Content.size() == Target.size() || IsSpace(Content[Target.size()]));
    };
    if (TargetIs("xml") || TargetIs("xml-stylesheet")) {
      const bool Declaration = TargetIs("xml");
      auto Node = std::make_unique<TXmlNode>(FDocument, Declaration ? xeDeclaration : xeStyleSheet);
      // 3 and 14 are the lengths of the two targets, so P starts right after the name.
      const char *P = Start + (Declaration ? 3 : 14);
      Attributes(P, Stop, Node.get(), false);
      Add(std::move(Node));
    } else {
      // Target and data stay together as one value: "<?a b?>" is kept as "a b", and the writer
      // puts the marks back around it.
      Add(std::make_unique<TXmlNode>(FDocument, xeInstruction, QString(), Utf8(Start, Stop)));
    }
    FP = Stop + 2;
  }

  // Skips "<!DOCTYPE ...>" (with an internal subset in brackets) and other "<!" declarations.
  void SkipMarkupDeclaration() {
    // In <!DOCTYPE a [<!ENTITY b ">">]> the first ">" is quoted and the second stands at bracket
    // depth 1, so only the last one ends the declaration. Nothing inside is kept, so references to
    // entities declared there remain literal text.
    const char *P = FP + 2;
    int Depth = 0;
    char Quote = 0;
    for (; P < FEnd; ++P) {
      const char C = *P;
      if (Quote) {
        if (C == Quote) Quote = 0;
      } else if (C == '"' || C == '\'') {
        Quote = C;
      } else if (C == '[') {
        ++Depth;
      } else if (C == ']') {
        --Depth;
      } else if (C == '>' && Depth <= 0) {
        FP = P + 1;
        return;
      }
    }
    Fail(FP, "unterminated markup declaration");
  }

  const char *FBegin;
  // The next byte to parse. Tag methods advance a local pointer and store it here once the
  // construct is complete, so that errors can point at its beginning.
  const char *FP;
  const char *FEnd;
  TNativeXml *FDocument;
  bool FPreserve;
  std::vector<std::unique_ptr<TXmlNode>> FTop;
  // The open elements, innermost last. The pointers do not own: each node belongs to FTop or to
  // its parent.
  std::vector<TXmlNode *> FStack;
  uint32_t FNodeCount = 0;
  struct TInterned {
    std::string_view Key;
    QString Value;
    bool Used = false;
  };
  std::vector<TInterned> FStrings; // a power of two of slots, at most three quarters used
  size_t FInterned = 0;
  std::string FScratch;
};

// Appends to one buffer. Either Run writes a whole document, or a caller goes through
// WriteTopLevel, OpenElement, Child for each element, CloseElement, EndTopLevelNode, WriteTopLevel
// for the rest, and Take.
class TWriter {
public:
  explicit TWriter(const TNativeXml &Document)
      : FIndentOn(Document.XmlFormat() != xfCompact),
        FEol(Document.EolStyle() == esCRLF ? QByteArray("\r\n") : QByteArray("\n")),
        FIndent(Document.IndentString().toUtf8()) {}

  QByteArray Run(const TNativeXml &Document) {
    WriteTopLevel(Document, 0, Document.RootNodeCount());
    return FOut.Take();
  }

  // The top-level nodes of [From, To), each with its end of line.
  void WriteTopLevel(const TNativeXml &Document, int From, int To) {
    for (int i = From; i < To; ++i) {
      const TXmlNode *Node = Document.RootNodes(i);
      // The line ends between top-level nodes come from EndTopLevelNode, so a white space node
      // here would only add to them.
      if (Node->ElementType() == xeWhiteSpace) continue;
      WriteNode(Node, 0);
      EndTopLevelNode();
    }
  }

  void EndTopLevelNode() {
    if (FIndentOn) FOut.Append(FEol);
  }

  // An element's start tag without its ">" (for the document element, its children follow
  // with Child).
  void OpenElement(const TXmlNode *Element) {
    // The tag stays open because only what follows decides between ">" and "/>".
    FOut.Byte('<');
    FOut.Utf8(Element->Name());
    WriteAttributes(Element);
  }

  // The end of an element without content, after OpenElement.
  void CloseEmpty(const TXmlNode *Element) {
    // "</>" would read as an end tag: a nameless empty element closes in full.
    if (Element->Name().isEmpty() && Element->AttributeCount() == 0)
      FOut.Append("></>", 4);
    else
      FOut.Append("/>", 2);
  }

  // One child element of the element opened, as WriteElement places an element's children.
  void Child(const TXmlNode *Node, bool First) {
    // The ">" that OpenElement left out is written with the first child. Passing First again would
    // put a stray ">" into the content.
    if (First) FOut.Byte('>');
    if (FIndentOn) NewLine(1);
    WriteNode(Node, 1);
  }

  // Children must tell whether Child was called, since this decides if the start tag still has to
  // be ended.
  void CloseElement(const TXmlNode *Element, bool Children) {
    if (!Children) {
      CloseEmpty(Element);
      return;
    }
    if (FIndentOn) NewLine(0);
    FOut.Append("</", 2);
    FOut.Utf8(Element->Name());
    FOut.Byte('>');
  }

  QByteArray Take() { return FOut.Take(); }
  size_t Size() const { return FOut.Size(); }
  void Reserve(size_t More) { FOut.Reserve(More); }

private:
  void NewLine(int Depth) {
    FOut.Append(FEol);
    for (int i = 0; i < Depth; ++i) FOut.Append(FIndent);
  }

  void WriteAttributes(const TXmlNode *Node) {
    for (int i = 0; i < Node->AttributeCount(); ++i) {
      const TXmlNode *Attribute = Node->Attributes(i);
      // The escape mode follows the quote, so only the quote that would end the value becomes an
      // entity: it's is written as "it's" or as 'it&apos;s'.
      const bool Single = Attribute->QuoteStyle() == qsSingle;
      FOut.Byte(' ');
      FOut.Utf8(Attribute->Name());
      FOut.Append(Single ? "='" : "=\"", 2);
      FOut.Utf8(Attribute->Value(), Single ? TXmlOutBuffer::ecSingleQuoted : TXmlOutBuffer::ecDoubleQuoted);
      FOut.Byte(Single ? '\'' : '"');
    }
  }

  static bool IsBlank(const QString &Text) {
    for (const QChar C : Text)
      if (C.unicode() >= 128 || !IsSpace(char(C.unicode()))) return false;
    return true;
  }

  // References is set only for white space, where each UTF-16 unit is a whole character, so one
  // reference per unit is right. A tab becomes "&#9;".
  void WriteText(const QString &Text, bool References) {
    if (!References) {
      FOut.Utf8(Text, TXmlOutBuffer::ecText);
      return;
    }
    for (const QChar C : Text) {
      const QByteArray Reference = "&#" + QByteArray::number(C.unicode()) + ';';
      FOut.Append(Reference.constData(), size_t(Reference.size()));
    }
  }

  // Such a node writes nothing, so it must not count as content: an element holding just this
  // still closes as "/>".
  static bool IsEmptyText(const TXmlNode *Node) {
    return Node->ElementType() == xeCharData && Node->Value().isEmpty();
  }

  // Works in two passes: the first counts the contents and decides on the layout, the second
  // writes them.
  void WriteElement(const TXmlNode *Node, int Depth) {
    OpenElement(Node);
    const bool OwnValue = Node->HasOwnValue() && !Node->Value().isEmpty();
    bool Structured = !OwnValue;
    int Contents = OwnValue ? 1 : 0;
    for (int i = Node->AttributeCount(); i < Node->NodeCount(); ++i) {
      const TXmlNode *Child = Node->Nodes(i);
      if (IsEmptyText(Child)) continue;
      ++Contents;
      const TXmlElementType T = Child->ElementType();
      // Line breaks may be added only where they cannot become part of a text. One text, CDATA or
      // white space node turns indentation off for the whole element, though not for the elements
      // below it.
      if (T != xeElement && T != xeComment && T != xeInstruction && T != xeDeclaration && T != xeStyleSheet)
        Structured = false;
    }
    if (Contents == 0) {
      CloseEmpty(Node);
      return;
    }
    FOut.Byte('>');
    // Texts written side by side read back as one. Such a run of white space only, beside other
    // content, would read as layout and be dropped: it is written as character references.
    auto BlankRun = [&](int From, bool WithOwnValue) {
      // Pieces counts the texts of the run, to be compared with Contents. A space beside an
      // element b gives 1 < 2 and is written as "&#32;". Two blank texts alone give 2 < 2, false,
      // and go out plainly, since white space that is the whole content is kept on reading.
      int Pieces = WithOwnValue ? 1 : 0;
      for (int i = From; i < Node->NodeCount(); ++i) {
        const TXmlNode *Child = Node->Nodes(i);
        if (IsEmptyText(Child)) continue;
        if (Child->ElementType() != xeCharData) break;
        if (!IsBlank(Child->Value())) return false;
        ++Pieces;
      }
      return Pieces < Contents;
    };
    bool InRun = false, References = false;
    if (OwnValue) {
      // The own value comes before the child nodes, so it forms one run with the texts that
      // directly follow it.
      References = IsBlank(Node->Value()) && BlankRun(Node->AttributeCount(), true);
      InRun = true;
      WriteText(Node->Value(), References);
    }
    const bool Indent = FIndentOn && Structured;
    for (int i = Node->AttributeCount(); i < Node->NodeCount(); ++i) {
      const TXmlNode *Child = Node->Nodes(i);
      if (IsEmptyText(Child)) continue;
      if (Child->ElementType() == xeCharData) {
        // Decided once at the start of a run and kept until another kind of node ends it, because
        // the parser sees the run as a single text.
        if (!InRun) References = BlankRun(i, false);
        InRun = true;
        WriteText(Child->Value(), References);
        continue;
      }
      InRun = false;
      if (Indent) NewLine(Depth + 1);
      WriteNode(Child, Depth + 1);
    }
    if (Indent) NewLine(Depth);
    FOut.Append("</", 2);
    FOut.Utf8(Node->Name());
    FOut.Byte('>');
  }

  // The value goes out unescaped, as the parser does not decode these constructs either. It must
  // therefore not contain Close; XmlTextHoldsMarkup makes that test.
  void Wrapped(const char *Open, const QString &Value, const char *Close) {
    FOut.Append(Open, std::strlen(Open));
    FOut.Utf8(Value);
    FOut.Append(Close, std::strlen(Close));
  }

  void WriteNode(const TXmlNode *Node, int Depth) {
    switch (Node->ElementType()) {
    case xeElement: WriteElement(Node, Depth); break;
    case xeCharData: WriteText(Node->Value(), false); break;
    case xeWhiteSpace: FOut.Utf8(Node->Value()); break;
    case xeCData: Wrapped("<![CDATA[", Node->Value(), "]]>"); break;
    case xeComment: Wrapped("<!--", Node->Value(), "-->"); break;
    case xeInstruction: Wrapped("<?", Node->Value(), "?>"); break;
    case xeDeclaration:
    case xeStyleSheet:
      if (Node->ElementType() == xeDeclaration)
        FOut.Append("<?xml", 5);
      else
        FOut.Append("<?xml-stylesheet", 16);
      WriteAttributes(Node);
      FOut.Append("?>", 2);
      break;
    default:
      // Attributes are written by their element; DTD parts are not kept in our trees.
      break;
    }
  }

  TXmlOutBuffer FOut;
  bool FIndentOn;
  QByteArray FEol;
  QByteArray FIndent;
};

} // namespace

// Tells whether Value would read back unchanged as a node of the given type.
bool XmlTextHoldsMarkup(TXmlElementType Type, const QString &Value) {
  auto Target = [&](QStringView Name) {
    return Value.startsWith(Name) && (Value.size() == Name.size() || (Value[Name.size()].unicode() < 128 &&
                                                                      IsSpace(char(Value[Name.size()].unicode()))));
  };
  switch (Type) {
  // A value that ends in part of the terminator is fine: "a-" is written as "<!--a--->", and the
  // first "-->" found leaves "a-".
  case xeComment: return !Value.contains(u"-->");
  case xeCData: return !Value.contains(u"]]>");
  // A value such as "xml a" would read back as a declaration and not as an instruction. "xmlfoo"
  // is accepted, since the target is compared as a whole word, just as the parser does.
  case xeInstruction: return !Value.contains(u"?>") && !Target(u"xml") && !Target(u"xml-stylesheet");
  default: return true;
  }
}

// Mirrors where the parser stops reading a name. "=" ends an attribute name but not an element
// name, so only attributes refuse it.
bool XmlTextHoldsName(const QString &Name, bool Attribute) {
  if (Name.isEmpty()) return !Attribute; // "<>" reads back, a nameless attribute does not
  // After "<" these characters would lead Run to a declaration or an instruction instead of a
  // start tag.
  if (!Attribute && (Name[0] == u'!' || Name[0] == u'?')) return false;
  for (const QChar C : Name)
    if ((C.unicode() < 128 && IsSpace(char(C.unicode()))) || C == u'/' || C == u'>' || (Attribute && C == u'=')) return false;
  return true;
}

std::vector<std::unique_ptr<TXmlNode>> TXmlTextReader::Read(QByteArrayView Data, TNativeXml &Document) {
  return TParser(Data, Document).Run();
}

namespace {

// Nodes and depths as the readers count them: every node of the tree, the document element at
// depth 1; Nodes goes on from what it holds.
void CountWritable(std::vector<std::pair<const TXmlNode *, int>> Pending, uint64_t &Nodes) {
  // A list of pending nodes replaces recursion, so a very deep tree ends in the depth error and
  // not in an exhausted call stack.
  while (!Pending.empty()) {
    const auto [Node, Depth] = Pending.back();
    Pending.pop_back();
    if (++Nodes > XmlMaxNodes)
      throw EXmlError(QStringLiteral("The document holds more than %1 XML nodes").arg(XmlMaxNodes));
    if (Node->ElementType() == xeElement && Depth >= XmlMaxDepth)
      throw EXmlError(QStringLiteral("The document nests XML elements %1 levels deep").arg(XmlMaxDepth));
    // Nodes includes the attributes, so these count towards the limit as they do in the parser.
    for (int i = 0; i < Node->NodeCount(); ++i) Pending.emplace_back(Node->Nodes(i), Depth + 1);
  }
}

// Every node of Document, its top-level nodes at depth 1.
void CountWritable(const TNativeXml &Document, uint64_t &Nodes) {
  std::vector<std::pair<const TXmlNode *, int>> Pending;
  for (int i = 0; i < Document.RootNodeCount(); ++i) Pending.emplace_back(Document.RootNodes(i), 1);
  CountWritable(std::move(Pending), Nodes);
}

} // namespace

// Write does not count nodes or depth itself, so a caller that wants the limits enforced calls
// this first.
void XmlCheckWritable(const TNativeXml &Document) {
  uint64_t Nodes = 0;
  CountWritable(Document, Nodes);
}

QByteArray TXmlTextWriter::Write(const TNativeXml &Document) { return TWriter(Document).Run(Document); }

// Doc is a reference: the document must outlive the writer and keep its top-level nodes in place,
// since those after the document element are read only in Finish.
struct TXmlChildWriter::TState {
  explicit TState(const TNativeXml &Document) : Doc(Document), Writer(Document) {}
  const TNativeXml &Doc;
  TWriter Writer;
  const TXmlNode *Element = nullptr;
  int ElementIndex = 0;
  uint64_t Nodes = 0;
  bool Children = false;
};

// Checks come before output: the limits, the presence of a document element, and that it holds
// nothing but attributes. Then the nodes before it and its unfinished start tag are written.
TXmlChildWriter::TXmlChildWriter(const TNativeXml &Document) : F(std::make_unique<TState>(Document)) {
  CountWritable(Document, F->Nodes);
  while (F->ElementIndex < Document.RootNodeCount() &&
         Document.RootNodes(F->ElementIndex)->ElementType() != xeElement)
    ++F->ElementIndex;
  if (F->ElementIndex == Document.RootNodeCount()) throw EXmlError(QStringLiteral("The document has no document element"));
  F->Element = Document.RootNodes(F->ElementIndex);
  if (F->Element->NodeCount() > F->Element->AttributeCount() || !F->Element->Value().isEmpty())
    throw EXmlError(QStringLiteral("The document element already has content"));
  F->Writer.WriteTopLevel(Document, 0, F->ElementIndex);
  F->Writer.OpenElement(F->Element);
}

TXmlChildWriter::~TXmlChildWriter() = default;

void TXmlChildWriter::Add(const TXmlNode &Child) {
  if (!F) throw EXmlError(QStringLiteral("The document was written already"));
  if (Child.ElementType() != xeElement) throw EXmlError(QStringLiteral("Only elements are written one at a time"));
  // A child of the document element is at depth 2. The count goes on from the document and earlier
  // children, so the limit covers the whole text, and a refused child has written nothing.
  CountWritable({{&Child, 2}}, F->Nodes);
  F->Writer.Child(&Child, !F->Children);
  F->Children = true;
}

size_t TXmlChildWriter::Size() const { return F ? F->Writer.Size() : 0; }

void TXmlChildWriter::Reserve(size_t More) {
  if (F) F->Writer.Reserve(More);
}

// Closes the document element, as "/>" if no child was added, and writes the top-level nodes after
// it. Releasing F makes a later Add or Finish throw, while Size gives 0 and Reserve does nothing.
QByteArray TXmlChildWriter::Finish() {
  if (!F) throw EXmlError(QStringLiteral("The document was written already"));
  F->Writer.CloseElement(F->Element, F->Children);
  F->Writer.EndTopLevelNode();
  F->Writer.WriteTopLevel(F->Doc, F->ElementIndex + 1, F->Doc.RootNodeCount());
  QByteArray Text = F->Writer.Take();
  F.reset();
  return Text;
}
