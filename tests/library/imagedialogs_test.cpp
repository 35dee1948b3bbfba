/*
 * Tests the dialogs for opening and saving pictures: their filters, label texts, previews and the
 * file they return. Helpers for filters and texts are called directly, while whole dialogs run
 * through Execute, which returns once the dialog has closed. The OnShow callback therefore plays
 * the user: it picks a filter, types a name, and accepts or cancels. Writer settings live in a
 * separate TImageEnIO object that the save dialog changes, and a cancelled dialog has to put them
 * back.
 */
#include "engine/storage/sdstorage.h"
#include "library/openimagedialog.h"
#include "library/saveimagedialog.h"
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/imageenio.h"
#include "platform/imaging/pictureerror.h"
#include "tests/platform/testpictures.h"

#include "tests/library/widgettest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTemporaryDir>

namespace {

class ImageDialogsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    EnsureTestApplication();
  }
  QTemporaryDir Dir;
  QString Path(const char *Name) const { return Dir.filePath(QString::fromLatin1(Name)); }
};

// Writes a project that holds nothing but a "thumb" stream, which is all that the preview needs.
void WriteProject(const QString &File, const QByteArray &Thumb) {
  TsdStorage Storage;
  // QBuffer works on a non-const array, so the bytes are copied first. The copy is declared before
  // the buffer and so outlives it.
  QByteArray Bytes = Thumb;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::ReadOnly);
  Storage.WriteStream(QStringLiteral("thumb"), Buffer);
  Storage.SaveToFile(File);
}

} // namespace

TEST_F(ImageDialogsTest, FiltersOfTheOpenAndSaveDialogs) {
  // The using lines make BuildFilter public in these probes, so the filter text can be read
  // without showing a dialog.
  struct TOpenProbe : TOpenImageEnDialog {
    using TOpenImageEnDialog::BuildFilter;
  };
  struct TSaveProbe : TSaveImageEnDialog {
    using TSaveImageEnDialog::BuildFilter;
  };
  const QString Open = TOpenProbe().BuildFilter();
  EXPECT_TRUE(Open.startsWith(QStringLiteral("Common graphic files (*.tif;*.tiff;*.gif;*.jpg;")));
  EXPECT_TRUE(Open.contains(QStringLiteral("|JPEG Bitmap (*.jpg;*.jpeg;*.jpe;*.jif)|*.jpg;*.jpeg;*.jpe;*.jif|")));
  EXPECT_FALSE(Open.contains(QStringLiteral("PaintBrush"))) << "no reader";
  const QString Save = TSaveProbe().BuildFilter();
  EXPECT_TRUE(Save.startsWith(QStringLiteral("TIFF Bitmap (*.tif;*.tiff)|*.tif;*.tiff|JPEG Bitmap")));
  EXPECT_FALSE(Save.contains(QStringLiteral("CompuServe"))) << "no writer";
  // Labels and masks alternate between the bars. A label that already shows its masks is kept, and
  // otherwise they are added in brackets with spaces for semicolons, so "Both" becomes "Both
  // (*.jpg *.jpeg)".
  EXPECT_EQ(QtNameFilters(QStringLiteral("PNG (*.png)|*.png|Both|*.jpg;*.jpeg")),
            (QStringList{QStringLiteral("PNG (*.png)"), QStringLiteral("Both (*.jpg *.jpeg)")}));
  // Filters count from 1, so 2 picks the masks of B. An index past the last pair gives an empty
  // string.
  EXPECT_EQ(FilterMasks(QStringLiteral("A|*.a|B|*.b;*.bb"), 2), QStringLiteral("*.b;*.bb"));
  EXPECT_EQ(FilterMasks(QStringLiteral("A|*.a"), 3), QString());
}

TEST_F(ImageDialogsTest, LabelsInitialDirAndExtensions) {
  TPreviewParams P;
  P.Format = TPictureFormat::pfJpeg;
  // Three samples of 8 bits make 24 bits, hence 2^24 = 16777216 colours. Ten rows of 304 bytes are
  // 3040 bytes, shown as 2 KB because the remainder is dropped. 1023 is the largest file size
  // still given in bytes.
  P.Width = 101, P.Height = 10, P.Samples = 3, P.BitsPerSample = 8, P.FileSize = 1023, P.DpiX = 72, P.DpiY = 96;
  EXPECT_EQ(PicLabel1Text(P), QStringLiteral("101 x 10 pixels"));
  EXPECT_EQ(PicLabel2Text(P), QStringLiteral("16777216 colours (24 bits)"));
  EXPECT_EQ(PicLabel3Text(P), QStringLiteral("72 x 96 dpi"));
  EXPECT_EQ(InfoLabel1Text(P), QStringLiteral("JPEG Bitmap"));
  // A row of 101 x 24 bits is 304 bytes once rounded up to 4-byte words.
  EXPECT_EQ(InfoLabel2Text(P), QStringLiteral("File size: 1023 bytes   Memory: 2 KB"));
  // At 1 bit a pixel a row has 101 bits, which take four 4-byte words or 16 bytes, and 10 rows
  // make 160 bytes. The three frames are named in the label but do not multiply the memory.
  P.FileSize = 1024, P.Samples = 1, P.BitsPerSample = 1, P.Frames = 3;
  EXPECT_EQ(InfoLabel2Text(P), QStringLiteral("File size: 1 KB   Memory: 160 bytes"));
  EXPECT_EQ(PicLabel1Text(P), QStringLiteral("101 x 10 pixels   3 frames"));
  // Three samples of 16 bits are 48 bits, and that count is written as a power instead of in full.
  P.Samples = 3, P.BitsPerSample = 16;
  EXPECT_EQ(PicLabel2Text(P), QStringLiteral("2^48 colours (48 bits)"));
  P.Samples = 1, P.BitsPerSample = 8;
  EXPECT_EQ(PicLabel2Text(P), QStringLiteral("256 colours (8 bits)"));

  TOpenImageEnDialog Dialog;
  // All slashes at the end are dropped, except that the root folder keeps its one, since nothing
  // would be left of it otherwise.
  const std::pair<const char *, const char *> Dirs[] = {{"/pics/", "/pics"}, {"/pics//", "/pics"}, {"/", "/"}};
  for (const auto &[Given, Kept] : Dirs) {
    Dialog.SetInitialDir(QString::fromLatin1(Given));
    EXPECT_EQ(Dialog.InitialDir(), QString::fromLatin1(Kept));
  }
  // An extension that is there is replaced and a missing one is added, taken from the first mask
  // of the filter. The mask *.* names no extension and gives an empty string.
  EXPECT_EQ(TSaveImageEnDialog::WithFilterExtension(QStringLiteral("photo.jpg"), QStringLiteral("*.png")),
            QStringLiteral("photo.png"));
  EXPECT_EQ(TSaveImageEnDialog::WithFilterExtension(QStringLiteral("photo"), QStringLiteral("*.tif;*.tiff")),
            QStringLiteral("photo.tif"));
  EXPECT_EQ(TSaveImageEnDialog::FirstMaskExtension(QStringLiteral("*.*")), QString());
}

TEST_F(ImageDialogsTest, PreviewOfPicturesProjectsByTheirThumbAndBadFiles) {
  const QByteArray Thumb = JpegOf(PhotoLike(120, 90));
  WriteProject(Path("calendar.OVP"), Thumb);
  WriteBytes(Path("noproject.ovp"), QByteArray("OVZR but not a container"));
  WriteBytes(Path("photo.jpg"), JpegOf(PhotoLike(900, 600)));
  // The data starts with the bytes of a JPEG file but has no picture after them, so reading fails
  // only after the format looked right.
  WriteBytes(Path("bad.jpg"), QByteArray("\xFF\xD8\xFF\xE0 nothing", 12));

  TOpenImageEnDialog Dialog;
  int Changes = 0;
  Dialog.OnSelectionChange = [&] { ++Changes; };
  // The capitals in the extension must not matter, and 120 x 90 is the size of the stored thumb.
  Dialog.PreviewFile(Path("calendar.OVP"));
  EXPECT_EQ(Dialog.PreviewImage().size(), QSize(120, 90));
  Dialog.PreviewFile(Path("photo.jpg"));
  EXPECT_LE(Dialog.PreviewImage().width(), 300) << "read reduced";
  // 900 x 600 is 3 to 2, so twice the width should equal three times the height. The tolerance of
  // 3 allows for a height that is one pixel off through rounding.
  EXPECT_NEAR(Dialog.PreviewImage().width() * 2, Dialog.PreviewImage().height() * 3, 3);
  for (const char *Bad : {"noproject.ovp", "bad.jpg", "missing.png"}) {
    Dialog.PreviewFile(Path(Bad));
    EXPECT_TRUE(Dialog.PreviewImage().isNull()) << Bad;
  }
  // Two readable and three unreadable files make five calls: the callback also runs when there is
  // nothing to show, so that an old preview can be cleared.
  EXPECT_EQ(Changes, 5);
}

TEST_F(ImageDialogsTest, OpenDialogShowsThePreviewAndReturnsTheChosenFile) {
  WriteBytes(Path("photo.jpg"), JpegOf(PhotoLike(300, 200)));
  TOpenImageEnDialog Dialog;
  Dialog.SetInitialDir(Dir.path() + u'/');
  Dialog.OnShow = [&] {
    Dialog.PreviewFile(Path("photo.jpg"));
    EXPECT_EQ(Dialog.LabelText(QStringLiteral("PicLabel1")), QStringLiteral("300 x 200 pixels"));
    EXPECT_EQ(Dialog.LabelText(QStringLiteral("InfoLabel1")), QStringLiteral("JPEG Bitmap"));
    Dialog.Dialog()->selectFile(Path("photo.jpg"));
    // QFileDialog makes accept protected, so it is called through QDialog, where it is public. The
    // call is virtual and still runs the file dialog's own version.
    static_cast<QDialog *>(Dialog.Dialog())->accept();
  };
  ASSERT_TRUE(Dialog.Execute());
  EXPECT_EQ(Dialog.GetFileName(), Path("photo.jpg"));
  // The Qt dialog exists only while Execute runs, so code outside OnShow must not count on this
  // pointer.
  EXPECT_EQ(Dialog.Dialog(), nullptr);
}

TEST_F(ImageDialogsTest, SaveDialogNeedsItsObjectCompletesTheExtensionAndRestoresOnCancel) {
  TSaveImageEnDialog Dialog;
  try {
    Dialog.Execute();
    FAIL() << "executed without an attached object";
  } catch (const EPictureError &E) {
    EXPECT_EQ(E.Message(), QStringLiteral("Cannot execute TSaveImageEnDialog with AttachedImageEnIO empty."));
  }

  TImageEnIO IO;
  Dialog.AttachedImageEnIO = &IO;
  Dialog.SetInitialDir(Dir.path());
  Dialog.DefaultExt = QStringLiteral(".jpg");
  // Plays one run of the dialog: chooses the filter that ends in Masks, types a name, changes a
  // writer setting, then accepts or cancels. It returns what Execute returned.
  auto Choose = [&](const QString &Masks, const QString &Typed, bool Accept) {
    Dialog.OnShow = [&, Masks, Typed, Accept] {
      QFileDialog *F = Dialog.Dialog();
      // Choosing a filter from code does not send filterSelected as a user's choice does, so the
      // signal is emitted by hand. The dialog learns of the new format through it.
      for (const QString &Name : F->nameFilters())
        if (Name.endsWith(Masks))
          F->selectNameFilter(Name), emit F->filterSelected(Name);
      F->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(Typed);
      Dialog.OnWriterOptions = [&](TPictureFormat Format) {
        EXPECT_EQ(Format, TPictureFormat::pfPng);
        IO.Params.Png.CompressionLevel = 1;
        return true;
      };
      EXPECT_TRUE(Dialog.ShowAdvanced());
      Accept ? static_cast<QDialog *>(F)->accept() : F->reject();
    };
    return Dialog.Execute();
  };
  ASSERT_TRUE(Choose(QStringLiteral("(*.png)"), QStringLiteral("x"), true));
  // The typed "x" gets the extension of the chosen filter, not the .jpg of DefaultExt.
  EXPECT_EQ(Dialog.FileName, Path("x.png"));
  EXPECT_EQ(IO.Params.FileType, TPictureFormat::pfPng);
  EXPECT_EQ(IO.Params.Png.CompressionLevel, 1);

  // Back to the default settings, so that the level 1 set during the next run would show if
  // cancelling did not restore them.
  IO.Params = TIOParams{};
  EXPECT_FALSE(Choose(QStringLiteral("(*.png)"), QStringLiteral("y"), false));
  EXPECT_EQ(IO.Params.FileType, TPictureFormat::pfJpeg);
  EXPECT_EQ(IO.Params.Png.CompressionLevel, TPngWriteSettings{}.CompressionLevel);

  TBitmap32 Picture = PhotoLike(40, 30);
  IO.Params.Png.CompressionLevel = 9;
  IO.SaveToFile(Path("x.png"), Picture);
  IO.SaveToFile(Path("y.tif"), Picture);
  EXPECT_EQ(QImage(Path("x.png")).size(), QSize(40, 30));
  EXPECT_EQ(QImage(Path("y.tif")).size(), QSize(40, 30));
  // GIF has no writer, so saving has to throw, and it must not leave an empty file behind.
  EXPECT_THROW(IO.SaveToFile(Path("z.gif"), Picture), EPictureError);
  EXPECT_FALSE(QFileInfo::exists(Path("z.gif")));
}

// A full path typed into the name box, key by key, chooses that file, whether or not the box
// has the focus (Qt's dialog rewrites an unfocused box from the list's selection, which holds
// the path's folders too; its save mode then goes into the first of them). A name typed
// after a folder name ("shop" then "shop.jpg") saves the file, not in the folder.
TEST_F(ImageDialogsTest, PictureDialogsTakeAFullPathTypedIntoTheNameBox) {
  QTemporaryDir Other;
  QImage Alpha(40, 30, QImage::Format_ARGB32);
  Alpha.fill(QColor(255, 0, 0, 100));
  ASSERT_TRUE(Alpha.save(Other.filePath(QStringLiteral("alpha.png"))));
  ASSERT_TRUE(Alpha.save(Path("here.png")));
  ASSERT_TRUE(QDir(Other.path()).mkpath(QStringLiteral("prints/shop")));
  ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("shop")));
  const QString Far = Other.filePath(QStringLiteral("prints/shop/page.jpg"));
  struct TCase {
    bool Save;
    QString Typed, Chosen;
    bool Focused;
  };
  // Only the last case saves over a file that exists, so the question about replacing is expected
  // once in the whole loop.
  const TCase Cases[] = {{false, Other.filePath(QStringLiteral("alpha.png")), Other.filePath(QStringLiteral("alpha.png")), false},
                         {false, Other.filePath(QStringLiteral("alpha.png")), Other.filePath(QStringLiteral("alpha.png")), true},
                         {false, QStringLiteral("here.png"), Path("here.png"), false},
                         {true, Far, Far, false},
                         {true, Far, Far, true},
                         {true, QStringLiteral("shop.jpg"), Path("shop.jpg"), false},
                         {true, QStringLiteral("new.jpg"), Path("new.jpg"), true},
                         {true, Other.filePath(QStringLiteral("alpha.png")), Other.filePath(QStringLiteral("alpha.png")), false}};
  int Asked = 0;
  for (const TCase &Case : Cases) {
    TImageEnIO IO;
    std::unique_ptr<TOpenImageEnDialog> Dialog;
    if (Case.Save) {
      // The object is attached before the move, while the pointer still has the save dialog's
      // type. IO is declared ahead of Dialog and so outlives it.
      auto Save = std::make_unique<TSaveImageEnDialog>();
      Save->AttachedImageEnIO = &IO;
      Dialog = std::move(Save);
    } else {
      Dialog = std::make_unique<TOpenImageEnDialog>();
    }
    Dialog->SetInitialDir(Dir.path() + u'/');
    Dialog->OnShow = [&] {
      QFileDialog *F = Dialog->Dialog();
      auto *Edit = F->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
      if (Case.Focused) {
        QApplication::setActiveWindow(F);
        Edit->setFocus();
      }
      // The keys go straight to the box, so they arrive with or without the focus. Events are
      // processed after each one because the dialog's reaction between two keys is what could
      // spoil the text.
      for (QChar C : Case.Typed) {
        QKeyEvent Press(QEvent::KeyPress, 0, Qt::NoModifier, QString(C));
        QCoreApplication::sendEvent(Edit, &Press);
        QCoreApplication::processEvents();
      }
      // Replacing an existing file is asked first.
      auto *Watch = new QTimer(F);
      QObject::connect(Watch, &QTimer::timeout, F, [&] {
        if (auto *Box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
          ++Asked;
          EXPECT_TRUE(Box->text().contains(QStringLiteral("alpha.png already exists.")));
          Box->button(QMessageBox::Yes)->click();
        }
      });
      // The timer has to run before Enter is sent: the question box holds up that call until it is
      // answered, and only the timer can press Yes meanwhile.
      Watch->start(10);
      // Typing may have opened the list of completions. Such a popup gets the keys first, so Enter
      // is sent to it when there is one.
      QWidget *Popup = QApplication::activePopupWidget();
      QKeyEvent Enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QCoreApplication::sendEvent(Popup ? Popup : static_cast<QWidget *>(Edit), &Enter);
      QCoreApplication::processEvents();
      // A dialog that did not take the name is closed here, since Execute would otherwise wait for
      // ever and the test would hang instead of failing.
      if (F->isVisible()) {
        ADD_FAILURE() << "still open for " << Case.Typed.toStdString() << " in " << F->directory().path().toStdString()
                      << ", the box reads " << Edit->text().toStdString();
        F->reject();
      }
    };
    EXPECT_TRUE(Dialog->Execute()) << Case.Typed.toStdString();
    EXPECT_EQ(Dialog->GetFileName(), Case.Chosen);
  }
  EXPECT_EQ(Asked, 1);
}
