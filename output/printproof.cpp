// Colour management of a print run.

#include "output/printproof.h"

#include "effects/coloreffects.h"
#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/shapes/effectshape.h"
#include "output/pagerender.h"

// The modified flag is read in the initializer list, before an effect is touched, so that Restore
// can bring back the value the document had before the run.
TPrintColorManagement::TPrintColorManagement(TdtpDocument &Document, const QString &SrgbProfile,
                                             const QString &PrinterProfile, int Intent)
    : FDocument(Document), FModified(Document.Modified()) {
  TUndoSuspension undo(FDocument);
  const QByteArray src = SrgbProfile.toUtf8(), dest = PrinterProfile.toUtf8(), intent = QByteArray::number(Intent);
  auto configure = [&](TdtpCMYKEffect &e) {
    e.SetIntentProfile(intent);
    e.SetSrcProfile(src);
    e.SetDestProfile(dest);
    e.SetBlackComp(false);
    e.SetProofing(false);
    if (e.Enabled()) e.Changed();
    else e.SetEnabled(true);
  };
  try {
    for (int p = 0; p < FDocument.PageCount(); ++p) {
      TdtpPage *page = FDocument.Pages(p);
      if (!page) continue;
      for (int i = 0; i < page->GetShapeCount(); ++i) {
        auto *shape = dynamic_cast<TdtpEffectShape *>(page->GetShapes(i));
        // A shape that cannot carry effects fails the cast and is skipped, as is the overlay.
        if (!shape || shape->GetName() == OverlayName()) continue;
        bool found = false;
        for (int k = 0; k < shape->EffectCount(); ++k) {
          auto *e = dynamic_cast<TdtpCMYKEffect *>(shape->Effects(k));
          if (!e) continue;
          found = true;
          // Recorded before configure runs, so the entry holds the effect's former values and
          // Restore can put them back even if configure throws halfway.
          FSaved.push_back(TSaved{shape, e, false, e->SrcProfile(), e->DestProfile(), e->IntentProfile(),
                                  e->BlackComp(), e->Proofing(), e->Enabled()});
          configure(*e);
        }
        if (found) continue;
        const int index = shape->AddEffectByClass(&TdtpCMYKEffect::StaticClass(), true);
        auto *e = dynamic_cast<TdtpCMYKEffect *>(shape->Effects(index));
        if (!e) continue;
        // Restore reads just the shape and the effect of an added entry, so the other values can
        // stay blank.
        FSaved.push_back(TSaved{shape, e, true, {}, {}, {}, false, false, true});
        configure(*e);
      }
    }
  } catch (...) {
    // C++ runs no destructor for an object whose constructor throws, so the changes made so far
    // are undone here before the exception travels on.
    Restore();
    throw;
  }
}

TPrintColorManagement::~TPrintColorManagement() { Restore(); }

// Runs from the destructor and from the constructor's catch block, so exceptions stop here: one
// that left a noexcept function would end the program.
void TPrintColorManagement::Restore() noexcept {
  try {
    TUndoSuspension undo(FDocument);
    for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
      if (it->Added) {
        it->Shape->RemoveEffect(it->Effect);
        continue;
      }
      TdtpCMYKEffect &e = *it->Effect;
      e.SetSrcProfile(it->Src);
      e.SetDestProfile(it->Dest);
      e.SetIntentProfile(it->Intent);
      e.SetBlackComp(it->BlackComp);
      e.SetProofing(it->Proofing);
      if (e.Enabled() != it->Enabled) e.SetEnabled(it->Enabled);
      else e.Changed();
    }
    FSaved.clear();
    // Comes last so that it overrides whatever the setters and removals above did to the flag.
    FDocument.SetModified(FModified);
  } catch (...) {
  }
}
