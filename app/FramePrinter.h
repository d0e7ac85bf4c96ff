// Printing the frame the view shows: the framework's print, print preview and print set-up
// commands. One printer serves the whole run, so what the set-up chose holds for later jobs.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

class QDialog;
class QPainter;
class QPrinter;
class QWidget;

class CFramePrinter {
  public:
    // Dialogs are centred over `parent`.
    explicit CFramePrinter(QWidget* parent);
    ~CFramePrinter();
    CFramePrinter(const CFramePrinter&) = delete;
    CFramePrinter& operator=(const CFramePrinter&) = delete;

    // The frame to print, asked for when a page is drawn.
    std::function<QImage()> m_frame;
    // Called once one of the dialogs is on screen and its event loop runs, with the command that
    // opened it; a headless driver answers the dialog from here.
    std::function<void(QDialog* dialog, int commandId)> m_onShown;
    // When not empty, the next print job writes this PDF file instead of going to the printer.
    QString m_nextJobFile;

    // The printer dialog; its choices are kept for the jobs that follow.
    void Setup();
    // One page holding the frame, after the printer dialog when `withDialog`. Returns false when
    // nothing was printed (cancelled, or the printer refused the job, which is reported).
    bool Print(bool withDialog);
    // The print preview of that page.
    void Preview();

    // Draws `frame` into `page`, as large as fits with its aspect kept, centred.
    static void DrawPage(QPainter& painter, const QRect& page, const QImage& frame);

  private:
    QPrinter& Printer();
    int Exec(QDialog* dialog, int commandId);
    bool DrawOn(QPrinter* printer);

    QWidget* m_parent;
    std::unique_ptr<QPrinter> m_printer;
};
