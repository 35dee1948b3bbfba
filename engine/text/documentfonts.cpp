// The document's font manager, kept apart from the shape headers.

#include "engine/text/dtpfont.h"

#include <QIODevice>
#include <functional>
#include <memory>

class TdtpFontManager;
// Lets code that knows TdtpFontManager only by its forward declaration own one through a
// unique_ptr.
struct TFontManagerDeleter {
  void operator()(TdtpFontManager *Manager) const;
};

// The delete stands here because it needs the complete type, which dtpfont.h brings in.
void TFontManagerDeleter::operator()(TdtpFontManager *Manager) const { delete Manager; }

std::unique_ptr<TdtpFontManager, TFontManagerDeleter> CreateDocumentFontManager() {
  return std::unique_ptr<TdtpFontManager, TFontManagerDeleter>(new TdtpFontManager());
}

void ClearDocumentFonts(TdtpFontManager &Manager) { Manager.Clear(); }

void SaveDocumentFonts(TdtpFontManager &Manager, QIODevice &Stream) { Manager.SaveToStream(Stream); }
void LoadDocumentFonts(TdtpFontManager &Manager, QIODevice &Stream) { Manager.LoadFromStream(Stream); }
// Replaces the callback set before; whatever Keep captures by reference must live as long as the
// manager may call it.
void SetKeepStoredFonts(TdtpFontManager &Manager, std::function<bool()> Keep) {
  Manager.OnKeepStoredFonts = std::move(Keep);
}
