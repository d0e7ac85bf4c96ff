// Common ground of the game's dialogs: each is laid out from its resource template in dialog
// units, uses the template's Japanese Gothic face, and ends with the code of the control that
// closed it. Esc and the caption's close button end it with 2, like a cancel button.
#pragma once

#include <QDialog>
#include <QFont>
#include <QRect>
#include <QString>

#include "engine/GameLayout.h"

class QAbstractButton;
class QPushButton;

// Control ids of the templates, and the codes the dialogs end with.
namespace DlgId {
constexpr int Ok = VelDlg::kOk;
constexpr int Cancel = VelDlg::kCancel;
constexpr int SlotFirst = 1000;  // slot buttons 1000..1007
constexpr int SlotLast = SlotFirst + kSaveSlots - 1;
constexpr int SlotResultFirst = VelDlg::kSlotFirst;  // slot button 1000 + k ends with 10001 + k
}  // namespace DlgId

// The code a dialog ends with when the control `id` is pressed.
int DialogResultOfControl(int id);

// The button of `dialog` that ends it with `code` (10001..10008, 1 or 2), or nullptr.
QAbstractButton* FindDialogButton(QDialog* dialog, int code);

class CVelDialog : public QDialog {
    Q_OBJECT

  public:
    // `width` x `height` is the client size in dialog units.
    CVelDialog(int templateId, const QString& caption, int width, int height, QWidget* parent);

    int TemplateId() const { return m_templateId; }

    // The template's font: "ＭＳ Ｐゴシック" 9 pt, for which IPA P Gothic stands in.
    static QFont DialogFont();
    // Dialog units of the dialog's font to pixels, rounded as the Windows dialog manager does.
    QRect MapDialogRect(const QRect& dlu) const;

    void reject() override;

  protected:
    // A push button with the template's id, at `dlu`; pressing it ends the dialog with the
    // control's code.
    // `button`, when given, is the push button to use (a subclass that draws more).
    QPushButton* AddButton(int id, const QString& text, const QRect& dlu,
                           QPushButton* button = nullptr);

    // Runs every time the dialog is about to be shown; the base puts the focus on the first
    // tab stop, as a freshly created dialog would have it.
    virtual void OnInitDialog();

    void showEvent(QShowEvent* event) override;

  private:
    int m_templateId;
    int m_baseX = 6;  // dialog base units of the font, in pixels
    int m_baseY = 12;
};
