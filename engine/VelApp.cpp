/*
 * Derives the game's folders from its root and passes messages and the end of the program on to
 * the host's services, where these are set.
 */
#include "engine/VelApp.h"

#include "engine/Files.h"

CVelApp::CVelApp() = default;

void CVelApp::SetGameRoot(const std::string& root) {
    m_exeDir = root.empty() ? std::string("./") : root;
    if (m_exeDir.back() != '/') m_exeDir += '/';
    m_dataDir = FindNoCase(m_exeDir, "data") + "/";
    m_soundDir = FindNoCase(m_exeDir, "sound") + "/";
}

void CVelApp::MessageBox(const std::string& sjisText) {
    if (m_pMessageBox) m_pMessageBox->ShowMessage(sjisText);
}

void CVelApp::EndProgram(int status) {
    // Only the first call counts: its status stays.
    if (m_ending) return;
    m_ending = 1;
    m_exitStatus = status;
    if (m_pExit) m_pExit->EndProgram(status);
}
