#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <memory>

class QFile;
class QTcpSocket;

namespace kelvoserver {

class ConnectionLimits;
class WorkingDirectory;

// The upload of one file, from OpenFile to CloseFile: the file beneath the working
// directory, the data announced by FileSize and taken as it comes, the working directory
// quota, and the log line at its end.
class UploadTransfer {
  public:
    // `peer` names the client in the log; both must outlive the upload.
    UploadTransfer(const QString& peer, const ConnectionLimits& limits);
    ~UploadTransfer();
    UploadTransfer(const UploadTransfer&) = delete;
    UploadTransfer& operator=(const UploadTransfer&) = delete;

    // OpenFile: an earlier upload is closed first. A name that cannot be written is refused:
    // its data is counted and dropped.
    void open(const std::shared_ptr<WorkingDirectory>& dir, const QByteArray& payload);
    // FileSize: the data bytes to come.
    void setSize(const QByteArray& payload);
    bool expectsData() const { return expected > 0; }
    // Takes the data that has arrived on `socket`; how many bytes. Once the announced count
    // is reached, no more data is expected.
    qint64 take(QTcpSocket& socket);
    // CloseFile, or the end of the connection: the file is closed and the upload logged.
    void close();

  private:
    void write(const char* data, qint64 size);
    // The upload goes no further: its file is closed and removed, the data that follows is
    // counted and dropped.
    void discard(const QString& why);

    const QString& peer;
    const ConnectionLimits& limits;
    QFile* file = nullptr;
    qint64 expected = 0;
    QByteArray piece;
    // Since OpenFile: its directory and name, the bytes received and written, what the
    // directory held besides the upload, and why it was refused (empty: it was not).
    bool open_ = false;
    std::shared_ptr<WorkingDirectory> dir;
    QString name;
    qint64 received = 0;
    qint64 written = 0;
    qint64 base = 0;
    QString refusal;
    QElapsedTimer clock;
};

}  // namespace kelvoserver
