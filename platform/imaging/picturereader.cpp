/*
 * Chooses and builds the reader for a stream and holds the helpers that readers share. Open
 * detects the format and constructs the matching reader, which raises an error if it cannot take
 * the data; Read then calls that reader's Decode. Both run inside one wrapper that turns failed
 * allocations into "Picture is too large". The helpers load a stream under a byte limit, run an
 * outside program with a time limit, repair empty alpha, and work out sizes for vector pictures.
 */
#include "platform/imaging/picturereader.h"

#include "platform/gfx/bitmap32.h"
#include "platform/imaging/bmpreader.h"
#include "platform/imaging/dicomreader.h"
#include "platform/imaging/gifreader.h"
#include "platform/imaging/icoreader.h"
#include "platform/imaging/jp2codec.h"
#include "platform/imaging/jpegcodec.h"
#include "platform/imaging/jxrreader.h"
#include "platform/imaging/magickreader.h"
#include "platform/imaging/metafilereader.h"
#include "platform/imaging/pcxreader.h"
#include "platform/imaging/pdfreader.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/pngcodec.h"
#include "platform/imaging/postscriptreader.h"
#include "platform/imaging/pnmreader.h"
#include "platform/imaging/qtpicturereader.h"
#include "platform/imaging/rawreader.h"
#include "platform/imaging/tgareader.h"
#include "platform/imaging/tiffreader.h"

#include <QFile>
#include <QIODevice>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {
// Runs Work with memory that cannot be had (a size no allocation can take, or the system out
// of memory) turned into the picture's refusal.
template <class F> auto RefusingWhatDoesNotFit(F &&Work) {
  // An EPictureError from Work passes through unchanged. length_error is what standard containers
  // throw for a size beyond their maximum. Returning the call directly also works for a Work that
  // returns nothing, as in Read.
  try {
    return Work();
  } catch (const std::bad_alloc &) {
    throw EPictureError(PictureMessages::TooLarge());
  } catch (const std::length_error &) {
    throw EPictureError(PictureMessages::TooLarge());
  }
}

// Maps each format to its reader. Those with a signature go straight there; TIFF may first be
// tried as camera raw, and unknown content runs through a chain of guesses whose order matters.
std::unique_ptr<TPictureReader> OpenReader(QIODevice *Stream) {
  if (!Stream || !Stream->isReadable()) throw EPictureError(PictureMessages::Corrupted());
  const TPictureFormat Format = DetectPictureFormat(Stream);
  switch (Format) {
  case TPictureFormat::pfJpeg:
    return std::make_unique<TJpegReader>(Stream);
  case TPictureFormat::pfPng:
    return std::make_unique<TPngReader>(Stream);
  case TPictureFormat::pfGif:
    return std::make_unique<TGifReader>(Stream);
  case TPictureFormat::pfJp2:
  case TPictureFormat::pfJ2k:
    return std::make_unique<TJp2Reader>(Stream);
  case TPictureFormat::pfPsd:
    return std::make_unique<TMagickReader>(Stream, Format);
  case TPictureFormat::pfPcx:
  case TPictureFormat::pfDcx:
    return std::make_unique<TPcxReader>(Stream, Format);
  case TPictureFormat::pfPdf:
    return std::make_unique<TPdfReader>(Stream);
  case TPictureFormat::pfPostScript:
    return std::make_unique<TPostScriptReader>(Stream);
  case TPictureFormat::pfEmf:
  case TPictureFormat::pfWmf:
    return std::make_unique<TMetafilePictureReader>(Stream);
  case TPictureFormat::pfDicom:
    return std::make_unique<TDicomReader>(Stream);
  case TPictureFormat::pfCameraRaw:
    return std::make_unique<TCameraRawReader>(Stream);
  case TPictureFormat::pfJpegXr:
    return std::make_unique<TJpegXrReader>(Stream);
  case TPictureFormat::pfTiff:
    if (MayBeCameraRawTiff(Stream)) {
      // A TIFF that LibRaw does not take as raw is read as the ordinary picture it is.
      const qint64 Start = Stream->pos();
      try {
        return std::make_unique<TCameraRawReader>(Stream);
      } catch (const EPictureError &E) {
        // Only the refusal "not a raw file" leads to the TIFF reader; other errors, such as a
        // picture over the cap, go on to the caller. The failed attempt may have consumed bytes,
        // so the stream returns to Start first.
        if (E.Message() != PictureMessages::Unsupported(PictureFormatName(TPictureFormat::pfCameraRaw))) throw;
        if (!Stream->seek(Start)) throw EPictureError(PictureMessages::Corrupted());
      }
    }
    return std::make_unique<TTiffReader>(Stream);
  case TPictureFormat::pfUnknown: {
    // Content without a signature: a bare bitmap (as the clipboard holds it) and TGA by their
    // header fields, WBMP through Qt, then a headerless fax.
    {
      // Peeking leaves the position alone, so whichever reader is chosen starts at the first byte.
      const QByteArray Head = Stream->peek(18);
      if (MayBeDib(Head.constData(), Head.size())) return std::make_unique<TBmpReader>(Stream);
      if (MayBeTga(Head.constData(), Head.size())) return std::make_unique<TTgaReader>(Stream);
    }
    try {
      return std::make_unique<TQtPictureReader>(Stream);
    } catch (const EPictureError &E) {
      const QByteArray Head = Stream->peek(8);
      // The fax is tried only when Qt did not know the format and the bytes can start one;
      // otherwise Qt's own error stands.
      if (E.Message() != PictureMessages::UnknownFormat() || !MayBeG3Fax(Head.constData(), Head.size())) throw;
    }
    return std::make_unique<TMagickReader>(Stream, TPictureFormat::pfFax);
  }
  case TPictureFormat::pfTga:
    return std::make_unique<TTgaReader>(Stream);
  case TPictureFormat::pfBmp:
    return std::make_unique<TBmpReader>(Stream);
  case TPictureFormat::pfIco:
    return std::make_unique<TIcoReader>(Stream);
  case TPictureFormat::pfPnm:
    return std::make_unique<TPnmReader>(Stream);
  case TPictureFormat::pfWebp:
  case TPictureFormat::pfWbmp:
    return std::make_unique<TQtPictureReader>(Stream);
  default:
    throw EPictureError(PictureMessages::Unsupported(PictureFormatName(Format)));
  }
}
} // namespace

std::unique_ptr<TPictureReader> TPictureReader::Open(QIODevice *Stream) {
  return RefusingWhatDoesNotFit([Stream] { return OpenReader(Stream); });
}

// Callers use this rather than Decode, so that memory running out in any reader arrives as an
// EPictureError.
void TPictureReader::Read(TBitmap32 &Bitmap, int MinWidth, int MinHeight) {
  RefusingWhatDoesNotFit([&] { Decode(Bitmap, MinWidth, MinHeight); });
}

void LoadPicture(QIODevice *Stream, TBitmap32 &Bitmap) { TPictureReader::Open(Stream)->Read(Bitmap); }

QByteArray ReadPictureBytes(QIODevice *Stream, qint64 MaxBytes) {
  // Read by what the stream holds, never by the limit: a read of MaxBytes would set aside
  // that much memory for every small picture.
  QByteArray Bytes;
  // A sequential stream cannot tell its size, so there only the test inside the loop holds the
  // limit.
  if (!Stream->isSequential()) {
    const qint64 Left = Stream->size() - Stream->pos();
    if (Left > MaxBytes) throw EPictureError(PictureMessages::TooLarge());
    Bytes.reserve(qsizetype(std::max<qint64>(Left, 0)));
  }
  char Chunk[1 << 16];
  qint64 Got;
  while ((Got = Stream->read(Chunk, sizeof Chunk)) > 0) {
    // Tested before appending, so Bytes never grows beyond MaxBytes even when the stream delivers
    // more than its size announced.
    if (Bytes.size() + Got > MaxBytes) throw EPictureError(PictureMessages::TooLarge());
    Bytes.append(Chunk, qsizetype(Got));
  }
  return Bytes;
}

// Started with posix_spawn, whose child runs only the C library until exec: QProcess's child
// runs Qt's code in this process's memory until then, which ThreadSanitizer cannot follow.
void RunPictureProgram(const QString &Program, const QStringList &Arguments, const QString &Folder, int TimeoutMs) {
  // Strings owns the arguments followed by the environment, and ArgumentCount marks the border.
  // The program is started by path, without a PATH search. Each failure, be it start, time limit
  // or exit code, is reported as corrupted picture data.
  std::vector<std::string> Strings{QFile::encodeName(Program).toStdString()};
  for (const QString &A : Arguments) Strings.push_back(QFile::encodeName(A).toStdString());
  const size_t ArgumentCount = Strings.size();
  // Ghostscript takes extra options from GS_OPTIONS, so the variable is left out and only the
  // arguments given here count.
  for (char **E = environ; *E; ++E)
    if (std::strncmp(*E, "GS_OPTIONS=", 11) != 0) Strings.emplace_back(*E);
  std::vector<char *> Argv, Envp;
  // Pointers are taken only once Strings is complete, since growing the vector could move the text
  // they point to.
  for (size_t I = 0; I < Strings.size(); ++I) (I < ArgumentCount ? Argv : Envp).push_back(Strings[I].data());
  Argv.push_back(nullptr);
  Envp.push_back(nullptr);
  const std::string Dir = QFile::encodeName(Folder).toStdString();

  posix_spawn_file_actions_t Actions;
  posix_spawnattr_t Attributes;
  posix_spawn_file_actions_init(&Actions);
  posix_spawnattr_init(&Attributes);
  posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
  // Must follow the opening of descriptor 1, which it duplicates, so that error output is
  // discarded as well.
  posix_spawn_file_actions_adddup2(&Actions, 1, 2);
  if (!Dir.empty()) posix_spawn_file_actions_addchdir_np(&Actions, Dir.c_str());
  // The program starts with default signal handling and no signal blocked, whatever this
  // thread has.
  sigset_t None, Defaults;
  sigemptyset(&None);
  sigemptyset(&Defaults);
  sigaddset(&Defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&Attributes, &None);
  posix_spawnattr_setsigdefault(&Attributes, &Defaults);
  // Without these flags the mask and the default set stored above would be ignored.
  posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t Pid = -1;
  // posix_spawn returns the error number itself. The attributes and actions are released before it
  // is tested, so a failed start leaks neither.
  const int Failed = ::posix_spawn(&Pid, Argv[0], &Actions, &Attributes, Argv.data(), Envp.data());
  posix_spawnattr_destroy(&Attributes);
  posix_spawn_file_actions_destroy(&Actions);
  if (Failed != 0) throw EPictureError(PictureMessages::Corrupted());

  // Waited for in short sleeps that grow to 20 ms: a decode takes a tenth of a second or more.
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(TimeoutMs, 0));
  // The pauses run 1, 2, 4, 8, 16 and then 20 ms.
  auto Pause = std::chrono::milliseconds(1);
  int Status = 0;
  for (;;) {
    const pid_t Got = ::waitpid(Pid, &Status, WNOHANG);
    if (Got == Pid) break;
    if (Got < 0 && errno != EINTR) throw EPictureError(PictureMessages::Corrupted());
    // The clock is read after waitpid, so a program that has already finished is accepted even
    // past its time.
    if (std::chrono::steady_clock::now() >= End) {
      ::kill(Pid, SIGKILL);
      // The killed child must still be collected, or it would stay behind as a zombie; a signal
      // only interrupts the wait.
      while (::waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
      }
      throw EPictureError(PictureMessages::Corrupted());
    }
    std::this_thread::sleep_for(Pause);
    Pause = std::min(Pause * 2, std::chrono::milliseconds(20));
  }
  // An end by signal counts as failure just like a non-zero exit code.
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) throw EPictureError(PictureMessages::Corrupted());
}

// A single cell with non-zero alpha leaves the whole bitmap as it is. Otherwise 0x00123456 becomes
// 0xFF123456 throughout; the colours are kept.
void OpaqueWhenAlphaIsZero(TBitmap32 &Bitmap) {
  TColor32 *P = Bitmap.Bits();
  const size_t Cells = Bitmap.CellCount();
  if (std::all_of(P, P + Cells, [](TColor32 C) { return C.A() == 0; }))
    for (size_t I = 0; I < Cells; ++I)
      P[I].ARGB |= 0xFF000000u;
}

// Up to four million pixels the answer is yes whatever was decoded. Above that an eighth of the
// rows is needed: 4000 x 3000 asks for 375.
bool ShowsCutPicture(int64_t Width, int64_t Height, int64_t Rows) {
  return Width * Height <= 4'000'000 || Rows * 8 >= Height;
}

QSize VectorPictureSize(double WidthInches, double HeightInches) {
  const double W = std::round(WidthInches * VectorPictureDpi), H = std::round(HeightInches * VectorPictureDpi);
  if (!std::isfinite(W) || !std::isfinite(H) || W < 0 || H < 0) throw EPictureError(PictureMessages::Corrupted());
  // The upper bound keeps the conversion to int64_t defined for huge pages, which CheckPictureSize
  // then refuses. A side that rounds to zero becomes one pixel.
  const int64_t Width = int64_t(std::min(std::max(W, 1.0), 1e12)), Height = int64_t(std::min(std::max(H, 1.0), 1e12));
  CheckPictureSize(Width, Height);
  return QSize(int(Width), int(Height));
}

QSize ReducedVectorSize(QSize Natural, int MinWidth, int MinHeight) {
  if (MinWidth <= 0 || MinHeight <= 0 || Natural.isEmpty()) return Natural;
  // The larger ratio makes both sides reach their minimum, and 1.0 prevents enlarging: 2000 x 1000
  // with minimum 500 x 500 gives ratios 0.25 and 0.5, hence 1000 x 500.
  const double S = std::min(1.0, std::max(double(MinWidth) / Natural.width(), double(MinHeight) / Natural.height()));
  // The small subtraction stops a rounding error just above a whole number from adding a pixel.
  return QSize(std::clamp(int(std::ceil(Natural.width() * S - 1e-9)), 1, Natural.width()),
               std::clamp(int(std::ceil(Natural.height() * S - 1e-9)), 1, Natural.height()));
}
