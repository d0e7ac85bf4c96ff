#include "app/Preload.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <QLibraryInfo>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const char* Env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The platform Qt starts with here: the first one QT_QPA_PLATFORM names, else the X11 one where
// nothing points to Wayland. Empty where it is not certain.
std::string PlatformName() {
    if (const char* named = Env("QT_QPA_PLATFORM")) {
        std::string name = named;
        name = name.substr(0, name.find_first_of(";:"));
        return name;
    }
    const char* session = Env("XDG_SESSION_TYPE");
    if (Env("WAYLAND_DISPLAY") || (session && std::strcmp(session, "wayland") == 0)) return {};
    return Env("DISPLAY") ? "xcb" : "";
}

}  // namespace

std::vector<std::string> CStartPreloader::PluginsToLoad(const std::string& pluginFolder) {
    std::vector<std::string> files;
    // Other folders would be searched first, and might hold other files of the same names.
    if (pluginFolder.empty() || Env("QT_PLUGIN_PATH") || Env("QT_QPA_PLATFORM_PLUGIN_PATH"))
        return files;
    const std::string platform = PlatformName();
    if (platform.empty()) return files;
    std::string file = pluginFolder;
    file += "/platforms/libq";
    file += platform;
    file += ".so";
    if (!IsFile(file)) return files;
    files.push_back(file);
    // The X11 platform's input context where none is asked for.
    if (platform == "xcb" && !Env("QT_IM_MODULE") && !Env("QT_IM_MODULES")) {
        std::string compose = pluginFolder;
        compose += "/platforminputcontexts/libcomposeplatforminputcontextplugin.so";
        if (IsFile(compose)) files.push_back(compose);
    }
    // The first picture read from a file (the menu bar's icon) asks every picture format plugin
    // whether it reads the file's format.
    std::string formats = pluginFolder;
    formats += "/imageformats";
    std::vector<std::string> found;
    if (DIR* dir = ::opendir(formats.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) {
                std::string path = formats;
                path += '/';
                path += name;
                if (IsFile(path)) found.push_back(path);
            }
        }
        ::closedir(dir);
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
    return files;
}

CStartPreloader::CStartPreloader() {
    const std::string folder = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString();
    const std::vector<std::string> files = PluginsToLoad(folder);
    // The plugins, then the font configuration (its files and caches), read once for the process
    // by Qt's font database, which the frame's menu bar waits for; Qt's library brings fontconfig
    // in. One thread for both: a third beside the sound device's took turns with the main one.
    using Init = int (*)();
    const auto init = reinterpret_cast<Init>(::dlsym(RTLD_DEFAULT, "FcInit"));
    m_done = std::async(std::launch::async, [this, files, init] {
                 for (const std::string& file : files)
                     if (void* handle = ::dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL))
                         m_handles.push_back(handle);
                 if (init) (void)init();
             }).share();
}

CStartPreloader::~CStartPreloader() {
    WaitForFontConfiguration();
    for (void* handle : m_handles)
        ::dlclose(handle);
}

void CStartPreloader::WaitForFontConfiguration() const {
    if (m_done.valid()) m_done.wait();
}
