// The picture commands and the Effects menu's command on an engine document with a faked host:
// swapping and replacing pictures with their undo, the transform-mode switch, choosing an
// effect and the menu's captions.

#include "app/editing/effectsmenu.h"
#include "app/editing/picturecommands.h"
#include "effects/blureffects.h"
#include "effects/coloreffects.h"
#include "effects/shadoweffect.h"
#include "effects/transformeffect.h"
#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/photos/cropbitmap.h"
#include "engine/photos/cropservices.h"
#include "engine/pictures/bitmapresource.h"
#include "engine/shapes/polygonshape.h"
#include "platform/gfx/bitmap32.h"
#include "tests/app/apptestenv.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Registered during static initialisation, so the environment is in place before main starts the
// tests. GoogleTest takes ownership of the object, so nothing here may delete it.
const auto *const Environment = ::testing::AddGlobalTestEnvironment(new TAppTestEnvironment);

class TFakeOpenDialog : public TdtpPictureOpenDialog {
public:
  // Dir is kept as a reference to the host's own string, so the folder a command passes to
  // SetInitialDir can still be read once the dialog is gone.
  TFakeOpenDialog(QString &Dir, QString File) : FDir(Dir), FFile(std::move(File)) {}
  void SetInitialDir(const QString &Folder) override { FDir = Folder; }
  // An empty file name plays the user cancelling, any other name plays a file being chosen.
  bool Execute() override { return !FFile.isEmpty(); }
  QString GetFileName() const override { return FFile; }

private:
  QString &FDir;
  QString FFile;
};

class TFakePictureHost : public TPictureCommandsHost {
public:
  std::unique_ptr<TdtpPictureOpenDialog> CreatePictureOpenDialog() override {
    return std::make_unique<TFakeOpenDialog>(OpenedIn, Choice);
  }
  // The key is echoed in the path, so a test can tell which folder was asked for: "spphoto" gives
  // "/folders/spphoto".
  QString PictureFolder(const QString &Key) override { return QStringLiteral("/folders/") + Key; }
  float PictureLoadDpi() override { return 300; }
  void ShowHistogram(TdtpShape &Shape) override { Histogram = &Shape; }
  void Fade() override {}
  void UpdateActionStates() override {}
  void ShowMessage(const QString &Text) override { Messages.append(Text); }
  QStringList Messages;
  QString Choice, OpenedIn;
  TdtpShape *Histogram = nullptr;
};

// The colour of the picture's top-left pixel.
TColor32 FirstPixel(TdtpCropBitmap &Photo) {
  // With no picture, or an empty one, a default colour comes back instead of a read of a pixel
  // that is not there.
  TdtpBitmapAccess picture(*Photo.Image());
  return picture && !picture->Empty() ? picture->Pixel(0, 0) : TColor32{};
}

class PictureCommandsTest : public ::testing::Test {
protected:
  // Undo is switched on because the tests count steps. The 200 by 100 page holds every box used
  // below.
  void SetUp() override {
    Doc.SetRenderDPI(300);
    Doc.SetUndoEnabled(true);
    Doc.Pages(0)->SetPageWidth(200);
    Doc.Pages(0)->SetPageHeight(100);
  }
  // The photo is filled with one opaque colour, so its first pixel is enough to tell whose picture
  // it holds. The crop covers the whole picture, whatever the shape of Box, which is given as
  // left, top, right, bottom.
  TdtpCropBitmap *AddPhoto(int Width, int Height, uint32_t Argb, TFloatRect Box) {
    auto photo = std::make_unique<TdtpCropBitmap>();
    TBitmap32 picture;
    picture.SetSize(Width, Height);
    picture.Clear(TColor32{Argb});
    photo->Image()->AssignBitmap(&picture, QStringLiteral(".hck"));
    photo->SetName(QStringLiteral("Photo"));
    photo->SetDocRect(Box);
    photo->SetCropRect(TRect{0, 0, Width, Height});
    // Taken before the move, which leaves photo empty. The document owns the shape, and the
    // returned pointer is only for looking at it and changing it.
    TdtpCropBitmap *p = photo.get();
    Doc.AddShape(std::move(photo));
    return p;
  }
  // QImage picks the file format from the suffix, so Name needs one. The check on saving cannot be
  // an ASSERT, because those work only in functions returning void; after a failed save the path
  // is still returned.
  QString WritePicture(const char *Name, int Width, int Height, QRgb Colour) {
    QImage image(Width, Height, QImage::Format_ARGB32);
    image.fill(Colour);
    const QString path = Dir.filePath(QString::fromLatin1(Name));
    EXPECT_TRUE(image.save(path));
    return path;
  }
  QTemporaryDir Dir;
  TdtpDocument Doc;
  TFakePictureHost Host;
  // Commands is built from Doc and Host, so it must stay declared after both: members are
  // constructed in order of declaration and destroyed in reverse.
  TPictureCommands Commands{Doc, Host};
};

TEST_F(PictureCommandsTest, SwapKeepsBothFramesCentresBothCropsAndUndoesInOneStep) {
  // A landscape picture in a portrait frame and a portrait picture in a landscape frame.
  TdtpCropBitmap *a = AddPhoto(400, 200, 0xFFFF0000, TFloatRect{10, 10, 30, 50});
  // The first frame is 20 by 40 and the second 60 by 30, so each picture has the other frame's
  // proportions and fits it whole after the swap.
  TdtpCropBitmap *b = AddPhoto(200, 400, 0xFF0000FF, TFloatRect{50, 10, 110, 40});
  a->SetSelected(true);
  b->SetSelected(true);
  // Adding and selecting the shapes must not count: from here the undo list holds only what the
  // command records, so one Undo has to bring it to zero.
  Doc.ClearUndo();
  Commands.acSwapImageExecute();
  EXPECT_EQ(a->GetDocRect(), (TFloatRect{10, 10, 30, 50}));
  EXPECT_EQ(b->GetDocRect(), (TFloatRect{50, 10, 110, 40}));
  EXPECT_EQ(FirstPixel(*a).ARGB, 0xFF0000FFu);
  EXPECT_EQ(FirstPixel(*b).ARGB, 0xFFFF0000u);
  // A now shows the portrait picture in its 1:2 frame, B the landscape one in its 2:1 frame.
  EXPECT_EQ(a->CropRect(), (TRect{0, 0, 200, 400}));
  EXPECT_EQ(b->CropRect(), (TRect{0, 0, 400, 200}));
  EXPECT_TRUE(a->NeedsTransform());

  Doc.Undo();
  EXPECT_EQ(Doc.UndoCount(), 0) << "one step";
  EXPECT_EQ(FirstPixel(*a).ARGB, 0xFFFF0000u);
  EXPECT_EQ(FirstPixel(*b).ARGB, 0xFF0000FFu);
  // Undo must bring back the stored crop, not work out a new one: a centred 1:2 crop of this 400
  // by 200 picture would be 100 wide, from 150 to 250.
  EXPECT_EQ(a->CropRect(), (TRect{0, 0, 400, 200}));
  EXPECT_EQ(b->CropRect(), (TRect{0, 0, 200, 400}));
  EXPECT_EQ(a->GetDocRect(), (TFloatRect{10, 10, 30, 50}));
  Doc.Redo();
  EXPECT_EQ(FirstPixel(*a).ARGB, 0xFF0000FFu);
  EXPECT_EQ(FirstPixel(*b).ARGB, 0xFFFF0000u);
  EXPECT_EQ(a->GetDocRect(), (TFloatRect{10, 10, 30, 50}));
}

TEST_F(PictureCommandsTest, SwapNeedsTwoPhotosWithPictures) {
  TdtpCropBitmap *a = AddPhoto(40, 20, 0xFFFF0000, TFloatRect{0, 0, 20, 10});
  auto empty = std::make_unique<TdtpCropBitmap>();
  TdtpCropBitmap *e = empty.get();
  Doc.AddShape(std::move(empty));
  auto rect = std::make_unique<TdtpRectangleShape>();
  TdtpShape *r = rect.get();
  Doc.AddShape(std::move(rect));
  // The cast gives both list entries one type, without which the list's type could not be deduced.
  // The two cases are a photo without a picture and a shape that is no photo.
  for (TdtpShape *other : {static_cast<TdtpShape *>(e), r}) {
    // Without this the second pass would have three shapes selected and would no longer test a
    // pair.
    Doc.ClearSelection();
    a->SetSelected(true);
    other->SetSelected(true);
    Doc.ClearUndo();
    Commands.acSwapImageExecute();
    EXPECT_EQ(FirstPixel(*a).ARGB, 0xFFFF0000u);
    EXPECT_EQ(Doc.UndoCount(), 0);
  }
}

TEST_F(PictureCommandsTest, ReplaceLoadsTheChosenFileAndUndoPutsTheOldPictureBack) {
  TdtpCropBitmap *p = AddPhoto(40, 20, 0xFFFF0000, TFloatRect{10, 10, 50, 30});
  p->SetPreserveAspect(false);
  // Set so that the replacement has something to reset and the undo something to restore.
  p->SetMirrored(true);
  p->SetSelected(true);
  Doc.SetFocusedShape(p);
  Doc.ClearUndo();
  Host.Choice = WritePicture("green.png", 30, 60, qRgb(0, 255, 0));
  Commands.acLoadFromFileExecute();
  // The shape's file was never on disk: the dialog opens in the folder for photos.
  EXPECT_EQ(Host.OpenedIn, QStringLiteral("/folders/spphoto"));
  EXPECT_EQ(FirstPixel(*p).ARGB, 0xFF00FF00u);
  EXPECT_EQ(p->GetDocRect(), (TFloatRect{10, 10, 50, 30})) << "without PreserveAspect the box stays";
  EXPECT_FALSE(p->Mirrored());
  EXPECT_EQ(p->Image()->Filename, QFileInfo(Host.Choice).absoluteFilePath());

  Doc.Undo();
  // The single step covers picture, box, crop and mirroring together.
  EXPECT_EQ(Doc.UndoCount(), 0) << "one step";
  EXPECT_EQ(FirstPixel(*p).ARGB, 0xFFFF0000u);
  EXPECT_EQ(p->GetDocRect(), (TFloatRect{10, 10, 50, 30}));
  EXPECT_EQ(p->CropRect(), (TRect{0, 0, 40, 20}));
  EXPECT_TRUE(p->Mirrored());

  // A second replace opens where the shape's picture file lies.
  Doc.Redo();
  p->SetSelected(true);
  // With no choice the dialog is cancelled, so this run only records the folder it was opened in.
  Host.Choice.clear();
  Commands.acLoadFromFileExecute();
  EXPECT_EQ(Host.OpenedIn, Dir.path());
}

TEST_F(PictureCommandsTest, ReplaceWithAFileThatGivesNoPictureKeepsTheOldOne) {
  TdtpCropBitmap *p = AddPhoto(40, 20, 0xFFFF0000, TFloatRect{10, 10, 50, 30});
  p->SetSelected(true);
  Doc.SetFocusedShape(p);
  // The two cases are a file that exists but cannot be decoded and a path where no file exists.
  // Closing the file puts its bytes on disk before the command reads it.
  QFile broken(Dir.filePath(QStringLiteral("broken.jpg")));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a picture");
  broken.close();
  for (const QString &file : {broken.fileName(), Dir.filePath(QStringLiteral("gone.png"))}) {
    Doc.ClearUndo();
    Host.Choice = file;
    Commands.acLoadFromFileExecute();
    EXPECT_EQ(FirstPixel(*p).ARGB, 0xFFFF0000u) << file.toStdString();
    EXPECT_EQ(p->GetDocRect(), (TFloatRect{10, 10, 50, 30}));
    EXPECT_EQ(Doc.UndoCount(), 0);
    ASSERT_FALSE(Host.Messages.isEmpty()) << "the user is told";
    // The message is taken out of the list, so the second file cannot pass on the message left by
    // the first.
    EXPECT_TRUE(Host.Messages.takeLast().contains(file));
  }
}

TEST_F(PictureCommandsTest, ReplaceWithPreserveAspectKeepsTheSizeTheNewPictureGives) {
  // A plain picture shape takes the picture's size at 150 dpi; its place stays.
  auto shape = std::make_unique<TdtpBitmapShape>();
  TdtpBitmapShape *p = shape.get();
  TBitmap32 picture;
  picture.SetSize(40, 20);
  p->Image()->AssignBitmap(&picture, QStringLiteral(".hck"));
  Doc.AddShape(std::move(shape));
  p->SetDocRect(TFloatRect{10, 10, 50, 30});
  p->SetPreserveAspect(true);
  p->SetSelected(true);
  Doc.SetFocusedShape(p);
  Host.Choice = WritePicture("tall.png", 30, 60, qRgb(0, 255, 0));
  Commands.acLoadFromFileExecute();
  EXPECT_FLOAT_EQ(p->DocLeft(), 10);
  EXPECT_FLOAT_EQ(p->DocTop(), 10);
  // 30 pixels at 150 dpi are 5.08 mm and 60 are 10.16 mm. The 300 dpi of the document and the host
  // would give half of that, so the test tells the two resolutions apart.
  EXPECT_NEAR(p->DocWidth(), 30 * 25.4 / 150, 1e-3);
  EXPECT_NEAR(p->DocHeight(), 60 * 25.4 / 150, 1e-3);
  // A template background keeps its box.
  p->SetName(QStringLiteral("tlo"));
  // The first load left the box at 5.08 by 10.16, so it is set again to give the second load a box
  // to keep. Host.Choice still names the same file.
  p->SetDocRect(TFloatRect{10, 10, 50, 30});
  p->SetSelected(true);
  Commands.acLoadFromFileExecute();
  EXPECT_EQ(p->GetDocRect(), (TFloatRect{10, 10, 50, 30}));
}

TEST_F(PictureCommandsTest, TheStatusLabelSwitchesTheTransformMode) {
  TdtpCropBitmap *p = AddPhoto(40, 20, 0xFFFF0000, TFloatRect{10, 10, 50, 30});
  Doc.SetFocusedShape(p);
  p->SetSelected(true);
  Commands.sLabel5Click();
  EXPECT_EQ(p->TransStyle(), TdtpTransStyleType::tmSkewMode);
  EXPECT_TRUE(p->HasEffect(TdtpTransformEffect::StaticClass()));
  Commands.sLabel5Click();
  EXPECT_EQ(p->TransStyle(), TdtpTransStyleType::tmResizeMode);
  // A mirrored shape gets no four-corner transform.
  TdtpCropBitmap *m = AddPhoto(40, 20, 0xFFFF0000, TFloatRect{10, 10, 50, 30});
  m->SetMirrored(true);
  Doc.SetFocusedShape(m);
  // The mode switches for a mirrored shape too; only the effect is withheld.
  Commands.sLabel5Click();
  EXPECT_EQ(m->TransStyle(), TdtpTransStyleType::tmSkewMode);
  EXPECT_FALSE(m->HasEffect(TdtpTransformEffect::StaticClass()));
}

TEST_F(PictureCommandsTest, HistogramAndAutoLevelsWorkOnTheFocusedShape) {
  Commands.acToolHistogramExecute();
  // With no focused shape the command must return without calling the host.
  EXPECT_EQ(Host.Histogram, nullptr);
  TdtpCropBitmap *p = AddPhoto(40, 20, 0xFF808080, TFloatRect{10, 10, 50, 30});
  Doc.SetFocusedShape(p);
  p->SetSelected(true);
  Commands.acToolHistogramExecute();
  EXPECT_EQ(Host.Histogram, p);
  // Cleared so that the Undo below can only take back the automatic levels.
  Doc.ClearUndo();
  Commands.acToolAutoLevelsExecute();
  ASSERT_TRUE(p->HasEffect(TdtpBrightContrEffect::StaticClass()));
  Doc.Undo();
  EXPECT_FALSE(p->HasEffect(TdtpBrightContrEffect::StaticClass())) << "one step";
}

TEST_F(PictureCommandsTest, ChoosingAnEffectAddsItOnceAndKeepsProofingLast) {
  TdtpCropBitmap *p = AddPhoto(40, 20, 0xFF808080, TFloatRect{10, 10, 50, 30});
  EXPECT_EQ(SelectEffectForFocusedShape(Doc, QStringLiteral("TdtpShadowEffect")), -1) << "no focused shape";
  Doc.SetFocusedShape(p);
  p->SetSelected(true);
  Doc.ClearUndo();
  EXPECT_EQ(SelectEffectForFocusedShape(Doc, QStringLiteral("TdtpShadowEffect")), 0);
  // Choosing an effect the shape already has returns the index of the existing one and adds no
  // second.
  EXPECT_EQ(SelectEffectForFocusedShape(Doc, QStringLiteral("TdtpShadowEffect")), 0);
  EXPECT_EQ(p->EffectCount(), 1);
  // Added straight to the shape, this effect lands at index 1 behind the shadow. The blur chosen
  // next must take index 1 and push it to 2.
  p->AddEffectByClass(&TdtpCMYKEffect::StaticClass(), true);
  EXPECT_EQ(SelectEffectForFocusedShape(Doc, QStringLiteral("TdtpBlurEffect")), 1);
  ASSERT_EQ(p->EffectCount(), 3);
  EXPECT_EQ(p->Effects(1)->ClassName(), QStringLiteral("TdtpBlurEffect"));
  EXPECT_EQ(p->Effects(2)->ClassName(), QStringLiteral("TdtpCMYKEffect"));
  Doc.Undo();
  EXPECT_FALSE(p->HasEffect(TdtpBlurEffect::StaticClass())) << "one step";
  // The shadow and the proofing effect remain: the undo takes back the blur alone.
  EXPECT_EQ(p->EffectCount(), 2);
}

TEST(EffectsMenu, CaptionsGoByClassName) {
  const QList<TEffectMenuEntry> entries = EffectMenuEntries();
  QStringList listed;
  GetEffectClassNames(&listed);
  // This has to be an ASSERT, since the loop uses one index for both lists.
  ASSERT_EQ(entries.size(), listed.size());
  for (int i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].ClassName, listed[i]);
    if (listed[i] == QStringLiteral("TdtpTextureEffect")) {
      EXPECT_EQ(entries[i].Caption, QStringLiteral("Texture"));
    } else if (listed[i] == QStringLiteral("TdtpBrightContrEffect")) {
      EXPECT_EQ(entries[i].Caption, QStringLiteral("Brightness/Contrast"));
    }
  }
  EXPECT_EQ(EffectMenuCaption(QStringLiteral("TdtpVignetteEffect"), 15), QStringLiteral("Vignette"));
  // A class without a caption of its own gets "effekt" followed by the number passed in; for a
  // known class, as with 15 above, the number does not show.
  EXPECT_EQ(EffectMenuCaption(QStringLiteral("TdtpNewEffect"), 19), QStringLiteral("effekt19"));
}

} // namespace
