/*
 * Saves one frame as a PNG under a name no other file has, and gives back either the new path or a
 * text saying what stood in the way. SaveScreenshot checks its input, makes the folder, then tries
 * names in turn until one can be created. When ScreenshotFolder finds no pictures folder, its
 * empty result becomes an error in SaveScreenshot.
 */
#include "app/Screenshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Enough for any number of shots in one second; past it something else is wrong with the folder.
constexpr int kNamesPerSecond = 1000;

VelError Refused(const QString& path, const QString& why) {
    QString text = path;
    text += QStringLiteral(": ");
    text += why;
    return VelError{text.toStdString()};
}

}  // namespace

QString ScreenshotFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty()) return QString();
    return pictures + QStringLiteral("/Vel");
}

VelResult<QString> SaveScreenshot(const QImage& frame, const QString& folder,
                                  const QDateTime& when) {
    if (frame.isNull()) return VelError{"there is no frame to save yet"};
    if (folder.isEmpty()) return VelError{"the system names no pictures folder"};
    if (!QDir().mkpath(folder)) {
        const QFileInfo info(folder);
        return Refused(folder, info.exists() && !info.isDir()
                                   ? QStringLiteral("not a folder")
                                   : QStringLiteral("the folder cannot be made"));
    }
    const QString stem =
        folder + QStringLiteral("/vel-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The first try carries no number: vel-20240305-140709.png, then the same with -2, and so on
    // up to -1000.
    for (int n = 1; n <= kNamesPerSecond; ++n) {
        QString path = stem;
        if (n > 1) {
            path += QLatin1Char('-');
            path += QString::number(n);
        }
        path += QStringLiteral(".png");
        QFile file(path);
        // NewOnly: made here or not at all, so that two shots never share a file.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Only a name already taken leads to the next number; missing rights, for instance,
            // would fail the same way for each of them.
            if (file.error() == QFileDevice::OpenError && QFileInfo::exists(path)) continue;
            return Refused(path, file.errorString());
        }
        // flush brings out a write error while its result can still be tested, since close returns
        // nothing.
        const bool written = frame.save(&file, "PNG") && file.flush();
        file.close();
        if (written && file.error() == QFileDevice::NoError) return path;
        const QString why = file.error() != QFileDevice::NoError
                                ? file.errorString()
                                : QStringLiteral("the picture cannot be written");
        // A half-written picture would otherwise stay and hold the name.
        file.remove();
        return Refused(path, why);
    }
    return Refused(stem + QStringLiteral("*.png"), QStringLiteral("no free name"));
}
