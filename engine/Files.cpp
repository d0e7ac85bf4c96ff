#include "engine/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QString>
#include <cstring>

std::string FindNoCase(const std::string& dir, const std::string& name) {
    std::string exact = dir + name;
    struct stat st;
    if (::stat(exact.c_str(), &st) == 0) return exact;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return exact;
    QString wanted = QString::fromUtf8(name.data(), qsizetype(name.size()));
    std::string found;
    while (dirent* e = ::readdir(d)) {
        if (QString::fromUtf8(e->d_name).compare(wanted, Qt::CaseInsensitive) == 0) {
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

VelResult<int> OpenGameFile(const std::string& path) {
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
    return fd;
}
