/*
 * Runs two long jobs on the image index through the scanner and shows their progress. Rebuild
 * chains three steps, each started from the end event of the one before, and Build walks its root
 * folders in the same way. Both go from Start to Finish; FRunning, set in between, refuses a
 * second job and holds the dialog open. A step returns an empty text on success, while a failure
 * text ends the chain and is handed to the callbacks.
 */
#include "library/frmdatabase.h"

#include "library/imageindex.h"
#include "library/imagescanner.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// nearbyint follows the rounding mode, by default to even on a tie: 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double X) { return int(std::nearbyint(X)); }

// One step of the rebuild on the worker: rows whose folder or file is gone are deleted, last
// first, in one transaction.
QString DropVanishedFolders(TImageIndex *Index, const TJobProgress &Progress) {
  const std::vector<TImageIndex::TFolderRow> Folders = Index->AllFolders();
  TSqliteTransaction Transaction(Index->Database());
  // The test comes before the decrement, so the body sees size - 1 down to 0, and an empty list is
  // skipped.
  for (size_t I = Folders.size(); I-- > 0;) {
    if ((Folders.size() - I) % 100 == 0)
      Progress(int((Folders.size() - I) / 100), RoundHalfEven(Folders.size() / 100.0));
    // A TableID of 0 is enough to drop the row; the disk is not asked then.
    if (Folders[I].TableID == 0 || !QFileInfo(Folders[I].TableName).isDir())
      Index->DeleteFolder(Folders[I].ID);
  }
  Transaction.Commit();
  return {};
}

QString DropVanishedFiles(TImageIndex *Index, const TJobProgress &Progress) {
  const std::vector<std::pair<int64_t, QString>> Files = Index->AllFilePaths();
  TSqliteTransaction Transaction(Index->Database());
  for (size_t I = Files.size(); I-- > 0;) {
    // Counts as for the folders, but in thousands: 2500 files report 1 of 2, then 2 of 2.
    if ((Files.size() - I) % 1000 == 0)
      Progress(int((Files.size() - I) / 1000), RoundHalfEven(Files.size() / 1000.0));
    if (!QFileInfo(Files[I].second).isFile())
      Index->DeleteFile(Files[I].first);
  }
  Transaction.Commit();
  return {};
}

QString Compact(TImageIndex *Index, const TJobProgress &Progress) {
  // CheckAndCompact takes no progress callback, so the bar stands at 40 until it returns.
  Progress(40, 100);
  Index->CheckAndCompact();
  Progress(100, 100);
  return {};
}

} // namespace

TfrmDatabase::TfrmDatabase(TImageScanner &Scanner, QWidget *Parent) : QDialog(Parent), FScanner(Scanner) {
  setObjectName(QStringLiteral("frmDatabase"));
  setWindowTitle(QStringLiteral("Optimize Database Image"));
  // No close button: a job ends by itself or through Cancel.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // show() in Start does not wait, so it is the modality that keeps input from the other windows
  // during a job.
  setWindowModality(Qt::ApplicationModal);
  auto *Layout = new QVBoxLayout(this);
  sLabel1 = new QLabel(this);
  sLabel1->setObjectName(QStringLiteral("sLabel1"));
  sLabel2 = new QLabel(QStringLiteral("..."), this);
  sLabel2->setObjectName(QStringLiteral("sLabel2"));
  sLabel2->setAlignment(Qt::AlignRight);
  sProgressBar1 = new QProgressBar(this);
  sProgressBar1->setObjectName(QStringLiteral("sProgressBar1"));
  sBitBtn3 = new QPushButton(QStringLiteral("Cancel"), this);
  sBitBtn3->setObjectName(QStringLiteral("sBitBtn3"));
  connect(sBitBtn3, &QPushButton::clicked, this, [this] { Cancel(); });
  Layout->addWidget(sLabel1);
  Layout->addWidget(sLabel2);
  Layout->addWidget(sProgressBar1);
  auto *Buttons = new QHBoxLayout;
  Buttons->addStretch(1);
  Buttons->addWidget(sBitBtn3);
  Layout->addLayout(Buttons);
  resize(420, 130);
}

TfrmDatabase::~TfrmDatabase() = default;

QString TfrmDatabase::StepText() const { return sLabel1->text(); }
QString TfrmDatabase::CounterText() const { return sLabel2->text(); }
int TfrmDatabase::Position() const { return sProgressBar1->value(); }
int TfrmDatabase::Maximum() const { return sProgressBar1->maximum(); }

void TfrmDatabase::closeEvent(QCloseEvent *Event) {
  if (FRunning)
    Event->ignore();
  else
    QDialog::closeEvent(Event);
}

void TfrmDatabase::keyPressEvent(QKeyEvent *Event) {
  // Esc is Cancel, never a close behind a running job.
  if (Event->key() == Qt::Key_Escape)
    Cancel();
  else
    QDialog::keyPressEvent(Event);
}

void TfrmDatabase::Start() {
  FRunning = true;
  FCancelled = false;
  sProgressBar1->setRange(0, 1);
  sProgressBar1->setValue(0);
  show();
  setCursor(Qt::WaitCursor);
}

void TfrmDatabase::Finish(const QString &Failure) {
  // Cleared before the callbacks, so that either of them can start another job. BuildRoot ends a
  // cancelled build with an empty Failure too.
  FRunning = false;
  unsetCursor();
  hide();
  if (!Failure.isEmpty() && OnMessage)
    OnMessage(Failure);
  if (OnJobDone)
    OnJobDone(Failure);
}

void TfrmDatabase::Rebuild(const QString &Title) {
  if (FRunning)
    return;
  if (SecondInstance) {
    if (OnMessage)
      OnMessage(QStringLiteral("The image index is in use by another running copy of the program; it cannot be rebuilt now."));
    return;
  }
  FTitle = Title;
  setWindowTitle(Title);
  // The counter and the Cancel button belong to Build, which shows them again.
  sLabel2->hide();
  sBitBtn3->hide();
  Start();
  using TStep = QString (*)(TImageIndex *, const TJobProgress &);
  // Compact comes last so that it works on the file after both rounds of deletions.
  static const TStep Steps[3] = {DropVanishedFolders, DropVanishedFiles, Compact};
  // Each step runs when the one before it ended well; a failure ends the job and says so.
  // The step holds itself only weakly; the job's end event keeps it while the job runs.
  auto RunStep = std::make_shared<std::function<void(int)>>();
  *RunStep = [this, Self = std::weak_ptr(RunStep)](int Step) {
    sLabel1->setText(FTitle + QStringLiteral(" (%1/3)").arg(Step + 1));
    // Only the last step has a scale known beforehand; the others stand at 0 to 1 until their
    // first report brings a maximum.
    sProgressBar1->setRange(0, Step == 2 ? 100 : 1);
    sProgressBar1->setValue(0);
    TRequestEvents Events;
    Events.OnProgress = [this](int Position, int Maximum) {
      // A range of 0 to 0 would turn the bar into a busy indicator, hence at least 1. The maximum
      // is set first because the value is clamped to it.
      sProgressBar1->setMaximum(std::max(1, Maximum));
      sProgressBar1->setValue(std::min(Position, sProgressBar1->maximum()));
    };
    // RunStep's own pointer goes when Rebuild returns, so the end event takes a strong one now to
    // be able to call the next step.
    Events.OnDone = [this, Next = Self.lock(), Step](bool, const QString &Failure) {
      if (!Failure.isEmpty() || Step == 2)
        Finish(Failure);
      else
        (*Next)(Step + 1);
    };
    FScanner.RunJob(
        [Step](TImageIndex *Index, const TJobProgress &Progress) -> QString {
          // A null or read-only index becomes a failure text, which ends the whole rebuild in
          // OnDone.
          if (!Index)
            return QStringLiteral("The image index cannot be opened.");
          if (Index->IsReadOnly())
            return QStringLiteral("The image index is open read-only.");
          return Steps[Step](Index, Progress);
        },
        std::move(Events));
  };
  (*RunStep)(0);
}

void TfrmDatabase::Build(const QString &Title, const std::array<QString, 5> &Roots,
                         const std::array<QString, 5> &Captions) {
  if (FRunning)
    return;
  if (SecondInstance) {
    if (OnMessage)
      OnMessage(QStringLiteral("The image index is in use by another running copy of the program; it cannot be built now."));
    return;
  }
  FTitle = Title;
  FRoots = Roots;
  FCaptions = Captions;
  setWindowTitle(Title);
  sLabel2->show();
  sBitBtn3->show();
  Start();
  BuildRoot(0);
}

void TfrmDatabase::BuildRoot(size_t Root) {
  if (Root >= FRoots.size() || FCancelled) {
    Finish({});
    return;
  }
  // A root that is not set or gone has nothing to index (and must not widen to "/").
  if (FRoots[Root].isEmpty() || !QFileInfo(FRoots[Root]).isDir()) {
    // With only roots 0 and 3 present, the end of root 0 passes 1 and 2 in nested calls, and the
    // label goes from (1/5) to (4/5).
    BuildRoot(Root + 1);
    return;
  }
  sLabel1->setText(FTitle + QStringLiteral(" (%1/5): ").arg(Root + 1) + FCaptions[Root]);
  sProgressBar1->setRange(0, 1);
  sProgressBar1->setValue(0);
  TRequestEvents Events;
  Events.OnProgress = [this](int Position, int Maximum) {
    sProgressBar1->setMaximum(std::max(1, Maximum));
    sProgressBar1->setValue(std::min(Position, sProgressBar1->maximum()));
    sLabel2->setText(QStringLiteral("%1 / %2").arg(Position).arg(Maximum));
  };
  // FCancelled is not tested here; BuildRoot does so before it starts another scan.
  Events.OnDone = [this, Root](bool, const QString &Failure) {
    if (!Failure.isEmpty())
      Finish(Failure);
    else
      BuildRoot(Root + 1);
  };
  FScanner.FillImage(FRoots[Root], QStringLiteral("check"), std::move(Events));
}

void TfrmDatabase::Cancel() {
  if (!FRunning) {
    hide();
    return;
  }
  // The flag is set before Stop, so that an end event arriving at once already finds it and no
  // further root starts.
  FCancelled = true;
  FScanner.Stop();
}
