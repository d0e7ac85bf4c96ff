#include "app/Instance.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace {

const QByteArray kRaise = "raise\n";
const QByteArray kRaised = "raised\n";

}  // namespace

CInstanceServer::CInstanceServer(QObject* parent) : QObject(parent) {}

CInstanceServer::~CInstanceServer() = default;

bool CInstanceServer::Listen(const QString& path, QString* error) {
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        *error = path + QStringLiteral(": ") + m_server->errorString();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &CInstanceServer::OnConnection);
    return true;
}

void CInstanceServer::OnConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                if (socket->readLine() != kRaise) continue;
                if (m_onRaise) m_onRaise();
                socket->write(kRaised);
                socket->flush();
            }
        });
    }
}

bool AskPreviousInstance(const QString& path, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(500)) {
            socket.write(kRaise);
            socket.waitForBytesWritten(1000);
            while (!socket.canReadLine() && clock.elapsed() < timeoutMs + 3000)
                if (!socket.waitForReadyRead(500) && socket.state() != QLocalSocket::ConnectedState)
                    break;
            return socket.canReadLine() && socket.readLine() == kRaised;
        }
        QThread::msleep(100);
    }
    return false;
}
