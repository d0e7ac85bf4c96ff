/*
 * Shows a modal folder dialog in a loop, left only with a folder in which GameProblem finds
 * nothing wrong or with an empty string. Each round reads the remembered folders again and builds
 * a new dialog from them, so a refused choice leaves nothing behind in the next one. An accepted
 * folder goes to the settings before it is returned, and a failure to store it does not hold it
 * back.
 */
#include "app/FolderChooser.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "app/Startup.h"
#include "app/Vel.h"
#include "engine/Settings.h"

std::string ChooseGameFolder(const char* program, const std::string& settingsPath,
                             std::function<void(QFileDialog* dialog)> onShown) {
    for (;;) {
        // Only the folders that are still there are offered; the latest is where it opens.
        QStringList recent;
        for (const std::string& folder : LoadRecentFolders(settingsPath)) {
            // Folders pass to and from the settings as file name bytes: decodeName here is the
            // counterpart of encodeName below, so both must change together.
            const QString path = QFile::decodeName(QByteArray::fromStdString(folder));
            if (QFileInfo(path).isDir()) recent << path;
        }
        QFileDialog dialog(nullptr, QString::fromUtf8("ゲームのフォルダを選んでください"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Qt's own dialog on every desktop, which can show the folders chosen before.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setDirectory(recent.isEmpty() ? QDir::homePath() : recent.front());
        dialog.setHistory(recent);
        QList<QUrl> sidebar = dialog.sidebarUrls();
        for (const QString& path : recent) {
            const QUrl url = QUrl::fromLocalFile(path);
            if (!sidebar.contains(url)) sidebar << url;
        }
        dialog.setSidebarUrls(sidebar);
        if (onShown) {
            // The zero timer fires once exec() runs the event loop. With the dialog as its context
            // it dies with the dialog, so the captured references cannot outlive this round.
            QTimer::singleShot(0, &dialog, [&dialog, &onShown] {
                if (dialog.isVisible()) onShown(&dialog);
            });
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::string();
        const std::string folder =
            QFile::encodeName(QDir::cleanPath(dialog.selectedFiles().front())).toStdString();
        const std::string problem = GameProblem(folder);
        if (problem.empty()) {
            (void)RememberFolder(settingsPath, folder);  // told on standard error when it fails
            return folder;
        }
        ReportBadGameFolder(program, nullptr, folder, problem);
    }
}
