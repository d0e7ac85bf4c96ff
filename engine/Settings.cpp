#include "engine/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>

#include "engine/Platform.h"
#include "engine/VelApp.h"
#include "gfx/Letterbox.h"

namespace {

const char* const kBaseTicks = "auto/baseTicks";
const char* const kCharsPerTick = "auto/charsPerTick";
const char* const kTextHook = "text/clipboardHook";
const char* const kReadAloud = "speech/readAloud";
const char* const kWindowScale = "display/windowScale";
const char* const kFullScreenFit = "display/fullScreenFit";

QString ToQ(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

void Warn(const std::string& file, const std::string& text) {
    VelReport r;
    r.severity = VelSeverity::Warning;
    r.file = file;
    r.text = text;
    ReportDiagnostic(r);
}

bool ReadInt(const QSettings& s, const char* key, int lo, int hi, int* out, std::string* bad) {
    if (!s.contains(QLatin1String(key))) return true;
    bool ok = false;
    const QString text = s.value(QLatin1String(key)).toString().trimmed();
    const int v = text.toInt(&ok);
    if (ok && v >= lo && v <= hi) {
        *out = v;
        return true;
    }
    *bad = std::string(key) + " is \"" + text.toStdString() + "\", not a whole number from " +
           std::to_string(lo) + " to " + std::to_string(hi);
    return false;
}

bool ReadSwitch(const QSettings& s, const char* key, int* out, std::string* bad) {
    if (!s.contains(QLatin1String(key))) return true;
    const QString text = s.value(QLatin1String(key)).toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1")) {
        *out = 1;
        return true;
    }
    if (text == QLatin1String("false") || text == QLatin1String("0")) {
        *out = 0;
        return true;
    }
    *bad = std::string(key) + " is \"" + text.toStdString() + "\", not true or false";
    return false;
}

bool ReadFit(const QSettings& s, const char* key, int* out, std::string* bad) {
    if (!s.contains(QLatin1String(key))) return true;
    const QString text = s.value(QLatin1String(key)).toString().trimmed();
    VelFit fit;
    if (FitFromName(text.toStdString(), &fit)) {
        *out = int(fit);
        return true;
    }
    *bad = key;
    *bad += " is \"";
    *bad += text.toStdString();
    *bad += "\", not ";
    for (int i = 0; i < kVelFitCount; ++i) {
        *bad += i == 0 ? "" : i + 1 == kVelFitCount ? " or " : ", ";
        *bad += FitName(VelFit(i));
    }
    return false;
}

}  // namespace

std::string DefaultSettingsPath() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return (base + QStringLiteral("/vel/vel.conf")).toStdString();
}

void LoadSettings(CVelApp& app) {
    const std::string& path = app.m_settingsPath;
    if (path.empty() || !QFileInfo::exists(ToQ(path))) return;
    QSettings s(ToQ(path), QSettings::IniFormat);
    if (s.status() == QSettings::AccessError || !QFileInfo(ToQ(path)).isFile()) {
        Warn(path, "the settings file cannot be read; the defaults are used");
        return;
    }
    if (s.status() == QSettings::FormatError) {
        Warn(path, "this is not a settings file; the defaults are used and the file is kept");
        return;
    }
    std::string bad;
    const auto told = [&](bool ok) {
        if (!ok) Warn(path, bad + "; the default is used");
    };
    told(ReadInt(s, kBaseTicks, 0, kAutoBaseTicksMax, &app.m_autoDelayBaseTicks, &bad));
    told(ReadInt(s, kCharsPerTick, kAutoCharsPerTickMin, kAutoCharsPerTickMax,
                 &app.m_autoDelayCharsPerTick, &bad));
    told(ReadSwitch(s, kTextHook, &app.m_textHook, &bad));
    told(ReadSwitch(s, kReadAloud, &app.m_readAloud, &bad));
    told(ReadInt(s, kWindowScale, kMinWindowScale, kMaxWindowScale, &app.m_windowScale, &bad));
    told(ReadFit(s, kFullScreenFit, &app.m_displayFit, &bad));
}

VelResult<void> SaveSettings(const CVelApp& app) {
    const std::string& path = app.m_settingsPath;
    if (path.empty()) return {};
    const QString qpath = ToQ(path);
    if (QFileInfo(qpath).isFile()) {
        bool broken;
        {
            QSettings old(qpath, QSettings::IniFormat);
            broken = old.status() == QSettings::FormatError;
        }
        if (broken) {
            const QString kept = qpath + QStringLiteral(".broken");
            QFile::remove(kept);
            if (!QFile::rename(qpath, kept)) {
                std::string reason = path;
                reason += ": not a settings file, and it cannot be moved aside; nothing is written";
                Warn(path, "not a settings file, and it cannot be moved aside; nothing is written");
                return VelError{reason};
            }
            Warn(path, "this was not a settings file; it is kept as " + kept.toStdString());
        }
    }
    QSettings s(qpath, QSettings::IniFormat);
    s.setValue(QLatin1String(kBaseTicks), app.m_autoDelayBaseTicks);
    s.setValue(QLatin1String(kCharsPerTick), app.m_autoDelayCharsPerTick);
    s.setValue(QLatin1String(kTextHook), app.m_textHook != 0);
    s.setValue(QLatin1String(kReadAloud), app.m_readAloud != 0);
    s.setValue(QLatin1String(kWindowScale), app.m_windowScale);
    s.setValue(QLatin1String(kFullScreenFit), QLatin1String(FitName(VelFit(app.m_displayFit))));
    s.sync();
    if (s.status() != QSettings::NoError) {
        Warn(path, "the settings cannot be written; they last until the program ends");
        std::string reason = path;
        reason += ": the settings cannot be written";
        return VelError{reason};
    }
    return {};
}
