#pragma once
// Effect style files (".vsl") and text-effect files (".tfx"): a shape's effects (and, for
// text effects, the text shape's outline and font) as packed XML, with a 102 x 102 preview
// picture beside them (".jpg" on white for styles, ".png" with alpha for text effects).
// Files are untrusted: read by the packed-XML rule, root renamed or wrapped, and the effects
// that belong to a picture rather than to a look (CMYK proofing, colour key, picture
// operation) are never written nor read.

#include <QString>

#include <functional>
#include <memory>

class TBitmap32;
class TdtpEffect;
class TdtpEffectShape;
class TdtpShape;
class TNativeXml;
class TXmlNode;

enum class TStyleKind { skStyle, skTextEffect };

// Root names given to an unnamed root: "Stylik" and "TekstEfekt".
QString StyleRootName(TStyleKind Kind);
// The file and preview names for a chosen name: the base (the chosen name without ".vsl" or
// ".tfx") plus the file's and the preview's extension.
QString StyleFileName(const QString &Chosen, TStyleKind Kind);
QString StylePreviewName(const QString &Chosen, TStyleKind Kind);

// Effects a style never carries: the hidden-category ones.
bool IsPictureEffect(const TdtpEffect &Effect);

// One effect per "Effect" child of Node, in document order, each made by its "ClassName"
// (an unknown class gives the base effect, which keeps its element) and read from the
// element; inserted from Index on (appended for -1). Picture effects are skipped. Each insert
// records its own undo command. The number of effects added.
int LoadEffectsFromXml(TXmlNode &Node, TdtpEffectShape &Shape, int Index = -1);

// Reads a style or text-effect file into a document whose root bears the kind's root name.
// Raises what the packed reader raises.
std::unique_ptr<TNativeXml> ReadStyleDocument(const QString &FileName, TStyleKind Kind);

// Replaces the shape's effects behind its hidden prefix by those of the style file (FileName
// may name the preview; its extension gives way to ".vsl") as one undo step; a trailing CMYK
// proofing effect stays last. A missing file changes nothing. A bad file raises its error
// before anything changes, with no undo group left open. False when the file was missing.
bool ApplyStyleFile(TdtpEffectShape &Shape, const QString &FileName);

// Replaces all effects of the shape by those of the text-effect file (FileName may name the
// preview; its extension gives way to ".tfx") as one undo step; a text shape also takes the
// file's outline ("FontOutlineWidth" and "FontUseOutline" defaulting to its own,
// "FontOutlineColor" to black) and the colour of its "Font" element (black when absent). A
// missing file changes nothing and answers false; a bad file raises before anything changes.
bool ApplyTextEffectFile(TdtpEffectShape &Shape, const QString &FileName);

// Writes Picture over white as a JPEG file, through a temporary file renamed over FileName;
// EInvalidFile when it cannot be written.
void SavePreviewOnWhite(const TBitmap32 &Picture, const QString &FileName);

// Writes the style or text-effect file of Shape and its preview under the chosen name;
// SampleFolder holds "face.jpg", the picture of photo shapes in previews (a missing one
// renders no picture). Progress gets (fraction, step) and always ends with (1.0, 10).
void SaveStyleFile(TdtpShape &Shape, const QString &Chosen, TStyleKind Kind, const QString &SampleFolder,
                   const std::function<void(float, int)> &Progress);
