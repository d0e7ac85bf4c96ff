// Start-up work done beside the main thread: what the window system's start and the frame will
// load and read anyway, loaded beforehand on a thread of its own, so that the main thread finds
// it done. Only what Qt would load with this environment is loaded; nothing changes but when.
#pragma once

#include <future>
#include <string>
#include <vector>

class CStartPreloader {
  public:
    // Starts the thread. The plugin folder is Qt's, asked for here, on the calling thread.
    CStartPreloader();
    // Waits for the thread and lets go of the libraries loaded (Qt holds its own).
    ~CStartPreloader();
    CStartPreloader(const CStartPreloader&) = delete;
    CStartPreloader& operator=(const CStartPreloader&) = delete;

    // Returns once the plugins are loaded and the font configuration has been read. Nothing else
    // may use fontconfig before.
    void WaitForFontConfiguration() const;

    // The plugin files Qt will load for the platform and environment of this process, in the
    // order it needs them: the platform's, its input context's, the picture formats'. Empty where
    // the environment leaves it open which files Qt takes.
    static std::vector<std::string> PluginsToLoad(const std::string& pluginFolder);

  private:
    std::vector<void*> m_handles;
    std::shared_future<void> m_done;  // the plugins loaded, then the font configuration read
};
