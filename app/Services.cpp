/*
 * Connects the engine's clipboard, clock and speech interfaces to Qt. The speech part keeps state:
 * its engine is made on the first Say, and a failure there clears m_available, so that later calls
 * return early.
 */
#include "app/Services.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QTextToSpeech>
#include <cstdio>

void CQtClipboard::SetText(const std::string& utf8) {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

VelLocalTime CQtClock::Now() const {
    // Read once, so that date and time belong to the same moment even around midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

CQtSpeech::CQtSpeech() : m_available(!QTextToSpeech::availableEngines().isEmpty()) {}

// Defined here because unique_ptr needs the full QTextToSpeech type, which the header only
// declares.
CQtSpeech::~CQtSpeech() = default;

bool CQtSpeech::Available() const {
    return m_available;
}

void CQtSpeech::Say(const std::string& utf8) {
    if (!m_available) return;
    if (!m_tts) {
        m_tts = std::make_unique<QTextToSpeech>();
        if (m_tts->state() == QTextToSpeech::Error) {
            std::fprintf(stderr, "vel: the speech engine cannot be used: %s\n",
                         m_tts->errorString().toLocal8Bit().constData());
            m_available = false;
            m_tts.reset();
            return;
        }
        for (const QLocale& locale : m_tts->availableLocales()) {
            if (locale.language() == QLocale::Japanese) {
                m_tts->setLocale(locale);
                break;
            }
        }
    }
    // Cuts off what is still being read, so that texts do not queue up.
    m_tts->stop();
    m_tts->say(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

void CQtSpeech::Stop() {
    if (m_tts) m_tts->stop();
}
