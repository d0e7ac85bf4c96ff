#include "engine/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QString>
#include <QStringDecoder>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

// The UTF-8 form of a name as Unicode, or nothing when the bytes are no UTF-8.
std::optional<QString> Utf8Name(std::string_view name) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(QByteArrayView(name.data(), qsizetype(name.size())));
    if (decoder.hasError()) return std::nullopt;
    return text;
}

bool SameBytesNoAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::string FindNoCase(const std::string& dir, const std::string& name) {
    std::string exact = dir + name;
    struct stat st;
    if (::stat(exact.c_str(), &st) == 0) return exact;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return exact;
    // Names that are UTF-8 compare as text, in either case; any other name by its bytes (ASCII
    // letters in either case), since every invalid sequence would read as the same U+FFFD.
    const std::optional<QString> wanted = Utf8Name(name);
    std::string found;
    while (dirent* e = ::readdir(d)) {
        const std::optional<QString> entry = Utf8Name(e->d_name);
        const bool same = wanted && entry ? entry->compare(*wanted, Qt::CaseInsensitive) == 0
                                          : SameBytesNoAsciiCase(e->d_name, name);
        if (same) {
            found = dir + e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found.empty() ? exact : found;
}

std::string SystemError(int err) {
    return std::strerror(err);
}

VelResult<int> OpenGameFile(const std::string& path, struct stat* told) {
    // O_NONBLOCK keeps the open of a pipe with no writer from waiting; it is taken off again, as
    // reads of regular files and folders do not heed it anyway.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        return VelError{SystemError(err), err};
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return VelError{SystemError(err), err};
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        ::close(fd);
        return VelError{kNotRegularFile};
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (told) *told = st;
    return fd;
}

VelResult<std::string> ReadToolInput(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        return VelError{SystemError(err), err};
    }
    std::string bytes;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        bytes.reserve(size_t(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return VelError{SystemError(err), err};
        }
        bytes.append(buffer, size_t(got));
    }
    ::close(fd);
    return bytes;
}
