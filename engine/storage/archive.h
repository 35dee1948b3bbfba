#pragma once
// The document's archive as its pictures and shapes use it, and what owns one.

#include <QByteArray>
#include <QString>

// The named streams of the document's storage container, as the shapes use them: picture
// data of resources lives in streams named by the resources; names of temporary streams
// begin with "TMP".
class TdtpArchive {
public:
  virtual ~TdtpArchive() = default;
  virtual bool StreamExists(const QString &Name) const = 0;
  // The whole stream; raises when there is no stream of that name.
  virtual QByteArray ReadStream(const QString &Name) const = 0;
  // Stores Data under Name, replacing a stream of that name.
  virtual void WriteStream(const QString &Name, const QByteArray &Data) = 0;
  // A missing name does nothing.
  virtual void DeleteStream(const QString &Name) = 0;
  // "TMP", seven random decimal digits and Suffix, not yet used by any stream.
  virtual QString GetUniqueStreamName(const QString &Suffix) = 0;

  static bool IsTempStreamName(const QString &Name) { return Name.startsWith(QLatin1String("TMP")); }
};

// What a resource needs of the document it belongs to.
class TdtpArchiveOwner {
public:
  virtual ~TdtpArchiveOwner() = default;
  // The document archive; nil when the document has none.
  virtual TdtpArchive *GetStorage() = 0;
  // The document's Performance option: embedded pictures keep their decoded form.
  virtual bool PerformanceOption() const { return false; }
};
