#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <memory>

class QFile;
class QTcpSocket;

namespace kelvoserver {

class ClientOutput;
class WorkingDirectory;

// The download of one file (GetFile): its FileContent message, sent piece by piece as the
// socket takes it, by sendfile where the file needs no change, and the log line at its end.
class DownloadTransfer {
  public:
    // `peer` names the client in the log; all three must outlive the download.
    DownloadTransfer(QTcpSocket& socket, ClientOutput& output, const QString& peer);
    ~DownloadTransfer();
    DownloadTransfer(const DownloadTransfer&) = delete;
    DownloadTransfer& operator=(const DownloadTransfer&) = delete;

    // Starts the FileContent message; false, with nothing sent, when the name is refused
    // or the file cannot be read (the reply is then "OK").
    bool start(const std::shared_ptr<WorkingDirectory>& dir, const QByteArray& payload);
    bool active() const { return file != nullptr; }
    // Sends what the socket takes now; true when the download has just ended.
    bool sendMore();
    // The client is gone: the rest is dropped.
    void drop();

  private:
    // The file's length without its carriage returns; -1 when it cannot be read.
    static qint64 textLength(QFile& file);
    void end();

    QTcpSocket& socket;
    ClientOutput& output;
    const QString& peer;
    // The file still going out and how many of its bytes are still to go.
    QFile* file = nullptr;
    qint64 left = 0;
    // The file holds no carriage return: it goes out as it is.
    bool asIs = false;
    QString name;
    qint64 length = 0;
    QElapsedTimer clock;
};

}  // namespace kelvoserver
