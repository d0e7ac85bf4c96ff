// The single running copy per game folder. The first copy holds the lock and listens on a local
// socket; a later copy finds the lock taken and asks the first, over the socket, to bring its
// window to the front.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

class CInstanceServer : public QObject {
    Q_OBJECT

  public:
    explicit CInstanceServer(QObject* parent = nullptr);
    ~CInstanceServer() override;

    // Listens at the socket path `path`; a file left there by a copy that died is replaced (the
    // caller holds the lock, so no live copy listens there).
    bool Listen(const QString& path, QString* error);

    // Called for every request of a later copy; brings the window to the front.
    std::function<void()> m_onRaise;

  private:
    void OnConnection();

    QLocalServer* m_server = nullptr;
};

// Asks the copy listening at `path` to bring its window to the front, trying for up to
// `timeoutMs` (it may still be starting). True once it has answered that it did.
bool AskPreviousInstance(const QString& path, int timeoutMs);
