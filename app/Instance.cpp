/*
 * Carries the request to raise the window between two copies of the program over a Unix stream
 * socket. The listening side is driven by socket notifiers in the Qt event loop: OnConnection
 * registers a Client, OnClientData gathers its bytes into lines and answers them, and Drop is the
 * one way a client leaves the list. AskPreviousInstance is the other side and works without an
 * event loop, blocking its caller while it connects, sends and waits. Both sides share Address,
 * SendAll and the two message texts.
 */
#include "app/Instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/Files.h"

namespace {

constexpr char kRaise[] = "raise\n";
constexpr char kRaised[] = "raised\n";
// A request or an answer is one short line; anything longer is not one of ours.
constexpr size_t kLongestLine = 64;

using Clock = std::chrono::steady_clock;

bool Address(const std::string& path, sockaddr_un* address) {
    *address = {};
    address->sun_family = AF_UNIX;
    // The path must leave room for a closing zero, which the cleared structure supplies. With the
    // 108 bytes Linux has here, 107 characters fit and 108 are refused.
    if (path.empty() || path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.data(), path.size());
    return true;
}

// Sends all of `text`; false when the other side has gone.
bool SendAll(int fd, const char* text, size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
        // would by default end the program.
        const ssize_t sent = ::send(fd, text, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The send buffer is full: wait up to a second for room, then give the other side up.
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0) return false;
            continue;
        }
        if (sent <= 0) return false;
        text += sent;
        size -= size_t(sent);
    }
    return true;
}

}  // namespace

// One accepted connection. `pending` keeps received bytes that do not make a whole line yet.
struct CInstanceServer::Client {
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    std::string pending;
};

CInstanceServer::CInstanceServer(QObject* parent) : QObject(parent) {}

CInstanceServer::~CInstanceServer() {
    // Drop erases the entry it is given, which is what ends this loop.
    while (!m_clients.empty())
        Drop(m_clients.back().get());
    delete m_notifier;
    // m_fd is set only when Listen succeeds, so a server that never listened does not remove a
    // socket file.
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_path.c_str());
    }
}

bool CInstanceServer::Listen(const QString& path, QString* error) {
    const std::string file = QFile::encodeName(path).toStdString();
    sockaddr_un address;
    if (!Address(file, &address)) {
        *error = path + QStringLiteral(": the socket's name is too long");
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = path + QStringLiteral(": ") + QString::fromStdString(SystemError(errno));
        return false;
    }
    ::unlink(file.c_str());
    // The folder is this user's alone; the socket is made so as well.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(file.c_str(), S_IRWXU) != 0 || ::listen(fd, 50) != 0) {
        *error = path + QStringLiteral(": ") + QString::fromStdString(SystemError(errno));
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = file;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CInstanceServer::OnConnection);
    return true;
}

void CInstanceServer::OnConnection() {
    // Takes all waiting connections in one go. The listening socket is non-blocking, so accept4
    // fails when none is left instead of stalling the event loop.
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;  // none waiting (or one that went away before it was taken)
        }
        auto client = std::make_unique<Client>();
        client->fd = fd;
        client->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        // The list holds clients by unique_ptr, so this address stays valid when the vector grows
        // and moves its elements.
        Client* raw = client.get();
        connect(client->notifier, &QSocketNotifier::activated, this,
                [this, raw] { OnClientData(raw); });
        m_clients.push_back(std::move(client));
    }
}

void CInstanceServer::OnClientData(Client* client) {
    char buffer[256];
    for (;;) {
        const ssize_t got = ::recv(client->fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        // Nothing more to read for now; an unfinished line stays in `pending` until the notifier
        // fires again.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (got <= 0) {
            Drop(client);  // the other copy has gone
            return;
        }
        client->pending.append(buffer, size_t(got));
        size_t end;
        // Reads do not follow line ends: "rai" and then "se\n" make one request, while a single
        // read may bring several.
        while ((end = client->pending.find('\n')) != std::string::npos) {
            const std::string line = client->pending.substr(0, end + 1);
            client->pending.erase(0, end + 1);
            if (line != kRaise) continue;
            if (m_onRaise) m_onRaise();
            // Sent after m_onRaise has returned, so the answer means the call is done. The size
            // leaves out the string's closing zero. After Drop the client is destroyed, hence the
            // immediate return.
            if (!SendAll(client->fd, kRaised, sizeof kRaised - 1)) {
                Drop(client);
                return;
            }
        }
        // Whole lines are already taken out, so this limits only the unfinished rest: 64 bytes may
        // wait, 65 end the connection.
        if (client->pending.size() > kLongestLine) {
            Drop(client);
            return;
        }
    }
}

void CInstanceServer::Drop(Client* client) {
    const auto it = std::find_if(m_clients.begin(), m_clients.end(),
                                 [client](const auto& c) { return c.get() == client; });
    // The pointer is only compared up to here, so one that is no longer in the list does no harm.
    if (it == m_clients.end()) return;
    // Maybe from within the notifier's own signal: it goes once that has returned.
    client->notifier->setEnabled(false);
    client->notifier->deleteLater();
    ::close(client->fd);
    m_clients.erase(it);
}

bool AskPreviousInstance(const QString& path, int timeoutMs) {
    const std::string file = QFile::encodeName(path).toStdString();
    sockaddr_un address;
    if (!Address(file, &address)) return false;
    const auto start = Clock::now();
    const auto elapsedMs = [&start] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    // Limits the time for connecting; with a timeout of zero or less no attempt is made.
    while (elapsedMs() < timeoutMs) {
        // A new socket for each attempt, since POSIX leaves a socket's state unspecified after a
        // failed connect.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            // Not listening yet (or a file left behind): the first copy may still be starting.
            ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        std::string answer;
        bool ok = SendAll(fd, kRaise, sizeof kRaise - 1);
        // Raising the window may take the first copy a moment; it answers once it has.
        while (ok && answer.find('\n') == std::string::npos && answer.size() <= kLongestLine) {
            // Counted from the start of the call, not from the connection: with a timeout of 5000
            // ms the answer may come until 8000 ms.
            const long long left = timeoutMs + 3000 - elapsedMs();
            if (left <= 0) break;
            pollfd p{fd, POLLIN, 0};
            // Waits in slices of at most 500 ms; a slice that brings nothing goes back to the
            // check of the time left.
            const int ready = ::poll(&p, 1, int(std::min<long long>(left, 500)));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) continue;
            char buffer[64];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            answer.append(buffer, size_t(got));
        }
        ::close(fd);
        const size_t end = answer.find('\n');
        // Compares up to and including the first line end and ignores what follows. Once connected
        // there is no second attempt: a different answer, or none, gives false.
        return end != std::string::npos && answer.compare(0, end + 1, kRaised) == 0;
    }
    return false;
}
