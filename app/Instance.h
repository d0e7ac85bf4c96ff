// The single running copy per game folder. The first copy holds the lock and listens on a local
// socket; a later copy finds the lock taken and asks the first, over the socket, to bring its
// window to the front. The exchange is one line each way: "raise", answered by "raised".
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

class CInstanceServer : public QObject {
    Q_OBJECT

  public:
    explicit CInstanceServer(QObject* parent = nullptr);
    // Stops listening and removes the socket file.
    ~CInstanceServer() override;

    // Listens at the socket path `path`; a file left there by a copy that died is replaced (the
    // caller holds the lock, so no live copy listens there). Only this user may connect.
    bool Listen(const QString& path, QString* error);

    // Called for every request of a later copy; brings the window to the front.
    std::function<void()> m_onRaise;

  private:
    struct Client;
    void OnConnection();
    void OnClientData(Client* client);
    void Drop(Client* client);

    int m_fd = -1;
    std::string m_path;
    QSocketNotifier* m_notifier = nullptr;
    std::vector<std::unique_ptr<Client>> m_clients;
};

// Asks the copy listening at `path` to bring its window to the front, trying for up to
// `timeoutMs` (it may still be starting). True once it has answered that it did.
bool AskPreviousInstance(const QString& path, int timeoutMs);
