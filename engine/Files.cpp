#include "engine/Files.h"

#include <dirent.h>
#include <sys/stat.h>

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
