#pragma once
// One undo record: what a shape (or an effect of it) needs to reverse one change.

#include <QByteArray>
#include <QString>
#include <cstdint>

enum TdtpCommandKind : uint8_t {
  ckProperty = 0,       // Name = property, Value = old value as text
  ckChildAdded = 1,     // Value = index of the new child
  ckChildDeleted = 2,   // Name = "ClassName", Value = class of the child, Data = child record
  ckEffectAdded = 3,    // Value = index of the new effect
  ckEffectDeleted = 4,  // Name = index, Value = effect class, Data = effect blob
  ckEffectProperty = 5, // Name = "index.property", Value = old value
  ckEffectExchange = 6, // Name, Value = the two swapped indexes; kept in memory, never filed
  ckChildExchanged = 7, // Name, Value = the two child indices; kept in memory only, never filed
  ckEffectState = 8,    // Name = index, Data = effect blob; restored in place; memory only
  ckShapeState = 9,     // Name = state flag ("Mirrored", "Flipped", "Name"), Value = old value; memory only
  // Commands of the document's page list (ShapeID = TdtpDocument::PageCommandID); memory only.
  ckPageAdded = 10,   // Value = index of the new page
  ckPageDeleted = 11, // Value = index the page had, Data = the page record
  ckPageMoved = 12,   // Name = index the page had, Value = index it has now
  ckPictureState = 13,  // Name = file name, Data = relative name, box, crop and encoded picture; memory only
};

class TdtpCommand {
public:
  TdtpCommand(uint8_t Kind, int32_t ShapeID, QString Name, QString Value)
      : Kind(Kind), ShapeID(ShapeID), Name(std::move(Name)), Value(std::move(Value)) {}
  TdtpCommand(uint8_t Kind, int32_t ShapeID, QString Name, QString Value, QByteArray Data)
      : Kind(Kind), ShapeID(ShapeID), Name(std::move(Name)), Data(std::move(Data)), Value(std::move(Value)) {}

  // Memory estimate summed by the document for its undo budget: characters of Name, 4,
  // characters of Value and the bytes of Data.
  int64_t GetSize() const { return int64_t(Name.size()) + 4 + int64_t(Value.size()) + int64_t(Data.size()); }

  uint8_t Kind;
  int32_t ShapeID;
  // Set by the document when this command belongs to the same undo step as the one before.
  bool ContinuesGroup = false;
  QString Name;
  // Binary part; empty when the command has none.
  QByteArray Data;
  QString Value;
};
