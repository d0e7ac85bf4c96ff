// The clock and the player's input: what a tick, a click, the pointer over the choices, the right
// button and Ctrl do to the game.
#include "engine/VelDoc.h"
#include "gfx/Compose.h"
#include "sound/SoundBank.h"

bool CVelDoc::DialogOpen() const {
    return m_app.m_pDialogHost && m_app.m_pDialogHost->InDialog();
}

// The choice the mouse may take: the one under the pointer while the choices are offered, else
// m_choiceCount (none).
int CVelDoc::OfferedChoice(int choice) const {
    if (!ChoicesClickable(*this) || choice < 0 || choice >= m_choiceCount) return m_choiceCount;
    return choice;
}

void CVelDoc::Tick(int clientWidth, int clientHeight) {
    ++m_app.m_tick;
    if (IVelWnd* wnd = m_app.m_pPictureWnd)
        wnd->InvalidateRect(ChibiRect(clientWidth, clientHeight));

    if (m_bgTransition < 8) {
        ++m_bgTransition;
        Invalidate(m_app.m_pPictureWnd);
        return;
    }

    bool faded = false;
    for (int& fade : m_spriteFade) {
        if (++fade > 5) {
            fade = 5;
        } else {
            faded = true;
        }
    }
    if (faded) {
        Invalidate(m_app.m_pPictureWnd);
        return;
    }

    if (m_waitTicks == -1 || m_waitTicks == 0) return;
    // A dialog opened by the script is up, so the script is still inside its run: the wait may
    // only run out at the first tick after the dialog has closed.
    if (m_waitTicks == 1 && DialogOpen()) return;
    if (--m_waitTicks == 0) {
        m_awaitingChoice = 0;
        m_choiceIndex = -1;
        m_newPagePending = 1;
        Resume();
    }
}

void CVelDoc::Click(int choice) {
    if (m_bgTransition < 4) return;
    for (int fade : m_spriteFade)
        if (fade != 5) return;
    // Never run the script from inside its own run.
    if (DialogOpen()) return;

    if (m_resumeAt != kNoPos) {
        if (m_windowsHidden != 0 || m_waitTicks != -1) return;
        m_awaitingChoice = 0;
        StopAndRelease(&m_clipVoice);
        m_newPagePending = 1;
        m_choiceIndex = -1;
        Resume();
        return;
    }

    const int k = OfferedChoice(choice);
    m_choiceIndex = k;
    if (m_windowsHidden != 0 || k >= m_choiceCount) return;
    m_awaitingChoice = 0;
    m_newPagePending = 1;
    Resume();
    m_choiceIndex = -1;
}

bool CVelDoc::Hover(int choice) {
    if (m_awaitingChoice == 0) return false;
    const int k = OfferedChoice(choice);
    if (k == m_choiceIndex) return false;
    m_choiceIndex = k;
    return true;
}

void CVelDoc::RightButton() {
    m_windowsHidden = m_windowsHidden ? 0 : 1;
    Invalidate(m_app.m_pPictureWnd);
}

void CVelDoc::CtrlDown(bool fresh) {
    m_app.m_skipHeld = 1;
    if (fresh && m_awaitingChoice == 0) m_waitTicks = 1;
}

void CVelDoc::CtrlUp() {
    m_app.m_skipHeld = 0;
}

void CVelDoc::TextShown() {
    if (m_app.m_noSound || !m_clipStartPending) return;
    PlayVoice(m_clipVoice, 0);
    m_clipStartPending = 0;
}
