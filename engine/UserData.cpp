/*
 * Works out the player's folder for a game from the real path of the game folder, and creates
 * folders on request. UserDataDir only builds the path and makes nothing on disk; MakeUserDataDir
 * also creates it through MakePrivateFolder.
 */
#include "engine/UserData.h"

#include <sys/stat.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QStandardPaths>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "engine/Files.h"

namespace {

std::string DataHome() {
    // QStandardPaths follows XDG_DATA_HOME, and ~/.local/share without it.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QByteArray utf8 = base.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    // An empty path stands for the current folder; one that cannot be resolved is used as given.
    if (::realpath(path.empty() ? "." : path.c_str(), resolved)) return resolved;
    return path;
}

}  // namespace

std::string UserDataDir(const std::string& gameRoot) {
    std::string real = RealPath(gameRoot);
    // A lone "/" is kept; its name then comes out empty and is replaced below.
    while (real.size() > 1 && real.back() == '/')
        real.pop_back();
    std::string name = real.substr(real.find_last_of('/') + 1);
    if (name.empty()) name = "root";
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray(real.data(), qsizetype(real.size())),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(12);
    std::string dir = DataHome();
    dir += "/vel/";
    dir += name;
    dir += '-';
    dir += digest.constData();
    dir += '/';
    return dir;
}

VelResult<void> MakePrivateFolder(const std::string& dir) {
    // Mostly the folder is there already, or only it is missing.
    if (!dir.empty() && (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST)) return {};
    // Each folder on the way, from the top; those that exist are left as they are.
    for (size_t at = 1; at <= dir.size(); ++at) {
        // `at` is the length of a prefix, cut only where a name ends. For "/a/b/" this makes "/a",
        // then "/a/b"; the prefix ending in a slash is skipped.
        if (at < dir.size() && dir[at] != '/') continue;
        if (dir[at - 1] == '/') continue;
        const std::string part = dir.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            // Kept before the string work, which may change errno.
            const int err = errno;
            std::string reason = part;
            reason += ": ";
            reason += SystemError(err);
            return VelError{reason, err};
        }
    }
    return {};
}

VelResult<std::string> MakeUserDataDir(const std::string& gameRoot) {
    const std::string dir = UserDataDir(gameRoot);
    VelResult<void> made = MakePrivateFolder(dir);
    if (!made) return made.error();
    return dir;
}
