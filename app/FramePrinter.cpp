/*
 * Prints one page with the current frame, and runs the dialogs for set-up, printing and preview.
 * The three commands share the printer that Printer() keeps, and their dialogs pass through Exec,
 * which lets m_onShown see them. Print and Preview both draw through DrawOn, which asks m_frame
 * for the picture at that moment and has DrawPage place it.
 */
#include "app/FramePrinter.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <cstdio>

#include "app/MainFrm.h"

CFramePrinter::CFramePrinter(QWidget* parent) : m_parent(parent) {}

CFramePrinter::~CFramePrinter() = default;

QPrinter& CFramePrinter::Printer() {
    // Made at the first command that needs it, so a run that never prints sets up no printer.
    if (!m_printer) m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

int CFramePrinter::Exec(QDialog* dialog, int commandId) {
    if (m_onShown) {
        QTimer::singleShot(0, dialog, [this, dialog, commandId] {
            if (m_onShown && dialog->isVisible()) m_onShown(dialog, commandId);
        });
    }
    return dialog->exec();
}

void CFramePrinter::DrawPage(QPainter& painter, const QRect& page, const QImage& frame) {
    if (frame.isNull() || page.isEmpty()) return;
    // A 640 x 480 frame on a 1000 x 1000 page becomes 1000 x 750 and starts 125 below the page's
    // top, with half of the free height on each side.
    const QSize size = frame.size().scaled(page.size(), Qt::KeepAspectRatio);
    const QRect target(page.left() + (page.width() - size.width()) / 2,
                       page.top() + (page.height() - size.height()) / 2, size.width(),
                       size.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame);
}

bool CFramePrinter::DrawOn(QPrinter* printer) {
    QPainter painter;
    if (!painter.begin(printer)) {
        std::fputs("vel: the printer refused the print job\n", stderr);
        std::fflush(stderr);
        return false;
    }
    DrawPage(painter, painter.viewport(), m_frame ? m_frame() : QImage());
    painter.end();
    return true;
}

void CFramePrinter::Setup() {
    QPrintDialog dialog(&Printer(), m_parent);
    Exec(&dialog, ID_FILE_PRINT_SETUP);
}

bool CFramePrinter::Print(bool withDialog) {
    QPrinter& printer = Printer();
    // A job sent to a file leaves the printer as it was for the jobs after it.
    const QString file = m_nextJobFile;
    // Taken and cleared before the dialog, so a cancelled job uses the file name up too.
    m_nextJobFile.clear();
    const QPrinter::OutputFormat format = printer.outputFormat();
    const QString name = printer.outputFileName();
    // Has to run on each way out once the output is changed: the printer is shared, and later jobs
    // would otherwise go on writing to this file.
    auto restore = [&] {
        if (file.isEmpty()) return;
        printer.setOutputFormat(format);
        printer.setOutputFileName(name);
    };
    if (!file.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
    }
    if (withDialog) {
        QPrintDialog dialog(&printer, m_parent);
        if (Exec(&dialog, ID_FILE_PRINT) != QDialog::Accepted) {
            restore();
            return false;
        }
    }
    const bool printed = DrawOn(&printer);
    restore();
    return printed;
}

void CFramePrinter::Preview() {
    QPrintPreviewDialog dialog(&Printer(), m_parent);
    // The preview can ask for its page more than once; each request fetches the frame and draws it
    // again.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                     [this](QPrinter* printer) { DrawOn(printer); });
    Exec(&dialog, ID_FILE_PRINT_PREVIEW);
}
