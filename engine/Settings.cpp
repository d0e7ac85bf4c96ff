/*
 * Moves the player's choices between an INI file and the program, checking each value on the way
 * in. LoadSettings and SaveSettings exchange a fixed group of keys with the members of CVelApp,
 * while the window place and the recent folders are read and written by path alone. Each call
 * opens its own QSettings, so nothing is held here between calls and a writer leaves the keys of
 * the other groups alone. Writers first move a broken file aside, then set their values, sync, and
 * look at the status. Problems go out through Warn, and the writers also return them; an empty
 * path turns reading and writing off.
 */
#include "engine/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <memory>

#include "engine/Platform.h"
#include "engine/VelApp.h"
#include "gfx/Letterbox.h"

namespace {

const char* const kBaseTicks = "auto/baseTicks";
const char* const kCharsPerTick = "auto/charsPerTick";
const char* const kTextHook = "text/clipboardHook";
const char* const kReadAloud = "speech/readAloud";
const char* const kMusicVolume = "sound/musicVolume";
const char* const kEffectsVolume = "sound/effectsVolume";
const char* const kMuteInactive = "sound/muteWhenInactive";
const char* const kWindowX = "window/x";
const char* const kWindowY = "window/y";
const char* const kRecentFolders = "folders/recent";
// Far beyond any screen, yet with room for arithmetic on it.
constexpr int kPlaceMax = 1000000;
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

// Returns true when the key is absent or its value is good, false with *bad filled in when it is
// not. *out is written only for a good value, so in the other cases the caller's default stands.
// With a range of 0 to 100, " 70 " gives 70, while "101" and "7.5" are refused.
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
    // SaveSettings writes switches as true or false; 1 and 0 are taken as well, for a file edited
    // by hand. Case does not matter, since the text was lowered above.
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

// A settings file that is not one is first kept aside as "<path>.broken", so that writing loses
// nothing. False, with *reason, when it cannot be moved.
bool SetAsideBrokenFile(const std::string& path, std::string* reason) {
    const QString qpath = ToQ(path);
    // With no file there, nothing can be lost and the caller may go on to write.
    if (!QFileInfo(qpath).isFile()) return true;
    bool broken;
    {
        // The inner scope ends this reader before the file is renamed under it.
        QSettings old(qpath, QSettings::IniFormat);
        broken = old.status() == QSettings::FormatError;
    }
    if (!broken) return true;
    const QString kept = qpath + QStringLiteral(".broken");
    // QFile::rename does not replace an existing file, so an older ".broken" copy has to go first.
    // Only the latest one is kept.
    QFile::remove(kept);
    if (!QFile::rename(qpath, kept)) {
        *reason = path;
        *reason += ": not a settings file, and it cannot be moved aside; nothing is written";
        Warn(path, "not a settings file, and it cannot be moved aside; nothing is written");
        return false;
    }
    Warn(path, "this was not a settings file; it is kept as " + kept.toStdString());
    return true;
}

// The settings file for reading the keys of one group; null when there is none to read (what is
// wrong with the file as a whole is LoadSettings' to tell).
std::unique_ptr<QSettings> OpenToRead(const std::string& path) {
    if (path.empty() || !QFileInfo(ToQ(path)).isFile()) return nullptr;
    auto s = std::make_unique<QSettings>(ToQ(path), QSettings::IniFormat);
    // Reading continues in silence here: callers treat null as a file without their keys, and the
    // player is not told the same thing several times.
    if (s->status() != QSettings::NoError) return nullptr;
    return s;
}

VelResult<void> Written(QSettings& s, const std::string& path) {
    // setValue only changes the values held in memory. sync carries them to the file, so the
    // status says something about the writing only after it.
    s.sync();
    if (s.status() == QSettings::NoError) return {};
    Warn(path, "the settings cannot be written; they last until the program ends");
    std::string reason = path;
    reason += ": the settings cannot be written";
    return VelError{reason};
}

// Follows ReadInt's contract, with a name in place of a number; *out gets the VelFit as an int.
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
    // Joins the accepted names as a sentence would: three names A, B and C come out as "A, B or
    // C". The list follows kVelFitCount, so a new fit appears in the message by itself.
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
    // Tests for existence, not for a regular file, so that a folder at this path goes on to the
    // warning below while a missing file passes quietly.
    if (path.empty() || !QFileInfo::exists(ToQ(path))) return;
    QSettings s(ToQ(path), QSettings::IniFormat);
    // Checked before the format, because a file that could not be opened says nothing about what
    // it holds.
    if (s.status() == QSettings::AccessError || !QFileInfo(ToQ(path)).isFile()) {
        Warn(path, "the settings file cannot be read; the defaults are used");
        return;
    }
    if (s.status() == QSettings::FormatError) {
        Warn(path, "this is not a settings file; the defaults are used and the file is kept");
        return;
    }
    std::string bad;
    // The read passed as the argument runs before the body, so bad already holds the message when
    // ok is false. A refused value costs only its own setting; the reads after it still run.
    const auto told = [&](bool ok) {
        if (!ok) Warn(path, bad + "; the default is used");
    };
    // Refused and absent values leave these members untouched, so `app` must hold its defaults
    // when LoadSettings is called.
    told(ReadInt(s, kBaseTicks, 0, kAutoBaseTicksMax, &app.m_autoDelayBaseTicks, &bad));
    told(ReadInt(s, kCharsPerTick, kAutoCharsPerTickMin, kAutoCharsPerTickMax,
                 &app.m_autoDelayCharsPerTick, &bad));
    told(ReadSwitch(s, kTextHook, &app.m_textHook, &bad));
    told(ReadSwitch(s, kReadAloud, &app.m_readAloud, &bad));
    told(ReadInt(s, kMusicVolume, 0, 100, &app.m_loopVolume, &bad));
    told(ReadInt(s, kEffectsVolume, 0, 100, &app.m_clipVolume, &bad));
    told(ReadSwitch(s, kMuteInactive, &app.m_muteInactive, &bad));
    told(ReadInt(s, kWindowScale, kMinWindowScale, kMaxWindowScale, &app.m_windowScale, &bad));
    told(ReadFit(s, kFullScreenFit, &app.m_displayFit, &bad));
}

VelResult<void> SaveSettings(const CVelApp& app) {
    const std::string& path = app.m_settingsPath;
    if (path.empty()) return {};
    const QString qpath = ToQ(path);
    // Has to come before the QSettings below opens the path, so that the new file starts from
    // nothing instead of from broken text.
    if (std::string reason; !SetAsideBrokenFile(path, &reason)) return VelError{reason};
    QSettings s(qpath, QSettings::IniFormat);
    s.setValue(QLatin1String(kBaseTicks), app.m_autoDelayBaseTicks);
    s.setValue(QLatin1String(kCharsPerTick), app.m_autoDelayCharsPerTick);
    // The switches are ints in `app`; comparing with 0 stores a bool, which the file shows as true
    // or false.
    s.setValue(QLatin1String(kTextHook), app.m_textHook != 0);
    s.setValue(QLatin1String(kReadAloud), app.m_readAloud != 0);
    s.setValue(QLatin1String(kMusicVolume), app.m_loopVolume);
    s.setValue(QLatin1String(kEffectsVolume), app.m_clipVolume);
    s.setValue(QLatin1String(kMuteInactive), app.m_muteInactive != 0);
    s.setValue(QLatin1String(kWindowScale), app.m_windowScale);
    // Stored by name, not by number, so ReadFit can read it back even if the order of the VelFit
    // values changes.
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

// ---- the window's place and the game folders chosen ----

VelWindowPlace LoadWindowPlace(const std::string& settingsPath) {
    VelWindowPlace place;
    std::unique_ptr<QSettings> s = OpenToRead(settingsPath);
    // Both coordinates are needed: with only one of them in the file, the place counts as unknown.
    if (!s || !s->contains(QLatin1String(kWindowX)) || !s->contains(QLatin1String(kWindowY)))
        return place;
    std::string bad;
    // Negative values are allowed, since a window can stand to the left of or above the screen
    // that holds the origin.
    if (!ReadInt(*s, kWindowX, -kPlaceMax, kPlaceMax, &place.x, &bad) ||
        !ReadInt(*s, kWindowY, -kPlaceMax, kPlaceMax, &place.y, &bad)) {
        Warn(settingsPath, bad + "; the window is centred");
        // A fresh value, not `place`: when x is good and y is not, place.x has already been filled
        // in.
        return VelWindowPlace();
    }
    place.known = true;
    return place;
}

VelResult<void> SaveWindowPlace(const std::string& settingsPath, int x, int y) {
    if (settingsPath.empty()) return {};
    if (std::string reason; !SetAsideBrokenFile(settingsPath, &reason)) return VelError{reason};
    QSettings s(ToQ(settingsPath), QSettings::IniFormat);
    s.setValue(QLatin1String(kWindowX), x);
    s.setValue(QLatin1String(kWindowY), y);
    return Written(s, settingsPath);
}

std::vector<std::string> LoadRecentFolders(const std::string& settingsPath) {
    std::vector<std::string> folders;
    std::unique_ptr<QSettings> s = OpenToRead(settingsPath);
    if (!s) return folders;
    for (const QString& entry : s->value(QLatin1String(kRecentFolders)).toStringList()) {
        // Counts the folders kept, not the entries read, so skipped entries take no room from
        // later ones.
        if (int(folders.size()) == kRecentFoldersMax) break;
        // Only absolute paths mean the same wherever the program is started from.
        if (!entry.startsWith(QLatin1Char('/'))) continue;
        const std::string folder = entry.toStdString();
        // The first mention wins, which keeps a folder at its most recent rank.
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}

VelResult<void> RememberFolder(const std::string& settingsPath, const std::string& folder) {
    if (settingsPath.empty()) return {};
    // A missing or broken file gives an empty list, and the new one then holds `folder` alone.
    std::vector<std::string> folders = LoadRecentFolders(settingsPath);
    // Erasing before inserting moves a known folder to the front: A, B, C with C chosen again
    // becomes C, A, B. When eight are held and a new one comes, the resize drops the oldest.
    folders.erase(std::remove(folders.begin(), folders.end(), folder), folders.end());
    folders.insert(folders.begin(), folder);
    if (int(folders.size()) > kRecentFoldersMax) folders.resize(kRecentFoldersMax);
    if (std::string reason; !SetAsideBrokenFile(settingsPath, &reason)) return VelError{reason};
    QSettings s(ToQ(settingsPath), QSettings::IniFormat);
    QStringList list;
    for (const std::string& f : folders)
        list << ToQ(f);
    // The whole list is replaced, so entries that LoadRecentFolders passed over leave the file
    // here.
    s.setValue(QLatin1String(kRecentFolders), list);
    return Written(s, settingsPath);
}
