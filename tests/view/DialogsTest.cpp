// The game's dialogs, shown modally through the Qt dialog host and answered from inside their
// event loops by clicks and key presses.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <vector>

#include "dialogs/DialogHost.h"
#include "dialogs/SlotChooser.h"
#include "dialogs/VelDialog.h"
#include "engine/Sjis.h"
#include "engine/SlotRecord.h"
#include "engine/VelApp.h"

namespace {

// Shows the game's dialogs modally through CQtDialogHost and answers them from inside their own
// event loops, checking the code DoModal returns and how the dialog looks meanwhile. Run does the
// work: it starts a watchdog, hooks the test's answer to m_onShown, blocks in DoModal and returns
// the result. Click, Keys and TabWalk are answers built on it. A button has an id that names it
// and a code that ends the dialog: slot button 1000 ends with 10001. Labels and records set on the
// fixture's app reach the dialogs its host shows afterwards.
constexpr int kAnsweredNothing = -99;

// Sends the key to the dialog's own focus child, which QWidget::focusWidget names even when the
// window is not active. A dialog without one gets the key itself.
void Key(QDialog* dialog, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(target, &press);
    // The release goes to the widget that got the press, even if the press moved the focus, as Tab
    // does. It is needed because a Qt button pressed with Space clicks on the release.
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(target, &release);
}

// Gives -1 when nothing has the focus or the focused widget carries no id, which matches none of
// the ids the tests expect.
int FocusedId(QDialog* dialog) {
    QWidget* w = dialog->focusWidget();
    return w && w->property("id").isValid() ? w->property("id").toInt() : -1;
}

// Finds a button by its object name, for example "button1003" for id 1003, and gives null when the
// dialog has no such button.
QPushButton* Button(QDialog* dialog, int id) {
    return dialog->findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
}

class DialogsTest : public ::testing::Test {
  protected:
    // Shows `templateId` and runs `answer` once the dialog is up. A dialog that the answer
    // leaves open is ended by a watchdog with kAnsweredNothing.
    int Run(int templateId, const std::function<void(QDialog*)>& answer, int watchdogMs = 3000) {
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // Fires inside DoModal's nested event loop, which keeps timers running. Ending the dialog
        // there makes DoModal return, so a wrong answer fails the test instead of hanging it.
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                d->done(kAnsweredNothing);
        });
        // Stays 0 if the hook is never called, so the comparison after DoModal also catches a
        // dialog that was not shown.
        int shownAs = 0;
        host.m_onShown = [&](QDialog* d, int id) {
            shownAs = id;
            EXPECT_TRUE(host.InDialog());
            EXPECT_TRUE(d->isVisible());
            answer(d);
        };
        watchdog.start(watchdogMs);
        int result = host.DoModal(templateId);
        watchdog.stop();
        // The hook refers to this call's locals by reference, so it must be gone before they are.
        host.m_onShown = nullptr;
        EXPECT_EQ(shownAs, templateId);
        EXPECT_FALSE(host.InDialog());
        return result;
    }
    int Click(int templateId, int code) {
        return Run(templateId, [code](QDialog* d) {
            QAbstractButton* b = FindDialogButton(d, code);
            // On failure this returns from the lambda with the dialog still open. The watchdog
            // then ends it, and the caller sees kAnsweredNothing rather than a code.
            ASSERT_NE(b, nullptr) << "code " << code;
            b->click();
        });
    }
    int Keys(int templateId, std::vector<int> keys, int watchdogMs = 3000) {
        return Run(
            templateId,
            [keys](QDialog* d) {
                // A key may end the dialog; the visibility test keeps the remaining ones from
                // being sent to a closed dialog.
                for (int k : keys)
                    if (d->isVisible()) Key(d, k);
            },
            watchdogMs);
    }
    // The ids the focus visits from the initial focus on, pressing Tab `steps` times.
    std::vector<int> TabWalk(int templateId, int steps) {
        std::vector<int> ids;
        Run(templateId, [&](QDialog* d) {
            for (int i = 0; i < steps; ++i) {
                ids.push_back(FocusedId(d));
                Key(d, Qt::Key_Tab);
            }
            // The focus is noted before each Tab and once more after the last, so 8 steps give 9
            // ids.
            ids.push_back(FocusedId(d));
            d->reject();
        });
        return ids;
    }

    CVelApp app;
    // Declared after the app it is built on: members are initialised in this order and destroyed
    // in reverse.
    CQtDialogHost host{app};
};

TEST_F(DialogsTest, EveryButtonEndsItsDialogWithItsCode) {
    // 130 is the load chooser and 131 the save chooser, as their captions tested below say. 132 to
    // 134 are the confirmations and 100 is the about box.
    for (int chooser : {130, 131}) {
        // The codes run in step with the slot buttons: button 1000 + k ends with 10001 + k, so
        // button 1007 gives 10008. A failure names the chooser as well as the code.
        for (int code = 10001; code <= 10008; ++code)
            EXPECT_EQ(Click(chooser, code), code) << chooser;
        EXPECT_EQ(Click(chooser, 2), 2) << chooser;
        Run(chooser, [](QDialog* d) {
            EXPECT_EQ(FindDialogButton(d, 1), nullptr);  // a chooser has no OK
            d->reject();
        });
    }
    for (int confirm : {132, 133, 134}) {
        EXPECT_EQ(Click(confirm, 1), 1) << confirm;
        EXPECT_EQ(Click(confirm, 2), 2) << confirm;
        Run(confirm, [](QDialog* d) {
            EXPECT_EQ(FindDialogButton(d, 10001), nullptr);
            d->reject();
        });
    }
    EXPECT_EQ(Click(100, 1), 1);
}

TEST_F(DialogsTest, ButtonsCarryTheTemplateIds) {
    Run(130, [](QDialog* d) {
        for (int id : {2, 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007}) {
            QPushButton* b = Button(d, id);
            ASSERT_NE(b, nullptr) << id;
            EXPECT_EQ(b->property("id").toInt(), id);
            // With no default button, Enter has no slot to fall back on, and a stray key press
            // cannot load or save.
            EXPECT_FALSE(b->isDefault()) << id;
        }
        EXPECT_EQ(Button(d, 2)->text(), QString::fromUtf8("ｷｬﾝｾﾙ"));
        d->reject();
    });
    Run(132, [](QDialog* d) {
        ASSERT_NE(Button(d, 1), nullptr);
        ASSERT_NE(Button(d, 2), nullptr);
        EXPECT_EQ(Button(d, 1)->text(), QStringLiteral("OK"));
        EXPECT_TRUE(Button(d, 1)->isDefault());
        EXPECT_EQ(Button(d, 2)->text(), QString::fromUtf8("ｷｬﾝｾﾙ"));
        d->reject();
    });
}

TEST_F(DialogsTest, EscAndCloseCancelEveryDialog) {
    // Each of them must give 2, the cancel button's code, and not the 0 of Qt's own Rejected. That
    // holds for the about box too.
    for (int id : {100, 130, 131, 132, 133, 134}) {
        EXPECT_EQ(Keys(id, {Qt::Key_Escape}), 2) << id;
        EXPECT_EQ(Run(id,
                      [](QDialog* d) {
                          // What the caption's close button does: a close request from the
                          // window system.
                          ASSERT_NE(d->windowHandle(), nullptr);
                          d->windowHandle()->close();
                      }),
                  2)
            << id;
    }
}

TEST_F(DialogsTest, EnterInAConfirmationPressesTheFocusedButton) {
    for (int id : {132, 133, 134}) {
        EXPECT_EQ(Keys(id, {Qt::Key_Return}), 1) << id;
        // Qt reports the main Return key and the keypad's Enter as different keys, so both are
        // tried.
        EXPECT_EQ(Keys(id, {Qt::Key_Enter}), 1) << id;
        EXPECT_EQ(Keys(id, {Qt::Key_Tab, Qt::Key_Return}), 2) << id;  // focus on cancel
        // Shown again, the focus is back on OK.
        EXPECT_EQ(Keys(id, {Qt::Key_Return}), 1) << id;
    }
}

TEST_F(DialogsTest, EnterInAChooserPressesOnlyTheFocusedButton) {
    // The focus starts on cancel; there is no default slot.
    EXPECT_EQ(Keys(131, {Qt::Key_Return}), 2);
    // One Tab leads from cancel to button 1000, which ends with 10001.
    EXPECT_EQ(Keys(131, {Qt::Key_Tab, Qt::Key_Return}), 10001);
    // The second Tab reaches button 1001. Space clicks it on the key's release, which Key sends as
    // well.
    EXPECT_EQ(Keys(131, {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space}), 10002);
    // In the load chooser the first Tab passes over button 1000 and lands on 1001, hence 10002
    // where the save chooser gives 10001.
    EXPECT_EQ(Keys(130, {Qt::Key_Tab, Qt::Key_Enter}), 10002);
    // Going backwards from cancel wraps round to the last slot, button 1007.
    EXPECT_EQ(Keys(130, {Qt::Key_Backtab, Qt::Key_Return}), 10008);
    // Keys that press nothing leave the chooser open.
    EXPECT_EQ(Keys(130, {Qt::Key_A, Qt::Key_F1}, 300), kAnsweredNothing);
}

TEST_F(DialogsTest, TabOrderSkipsTheFirstSlotOnlyInTheLoadChooser) {
    // Cancel and eight slots make nine stops, so the ninth Tab is back at cancel. The list has ten
    // ids because the starting point is counted too.
    EXPECT_EQ(TabWalk(131, 9),
              (std::vector<int>{2, 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 2}));
    // Without button 1000 there are eight stops, and the eighth Tab closes the circle.
    EXPECT_EQ(TabWalk(130, 8), (std::vector<int>{2, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 2}));
    EXPECT_EQ(TabWalk(132, 2), (std::vector<int>{1, 2, 1}));
    // Button 1000 of the load chooser is still pressed by a click.
    EXPECT_EQ(Click(130, 10001), 10001);
}

TEST_F(DialogsTest, FocusStartsOnCancelEachTimeAChooserIsShown) {
    for (int id : {130, 131}) {
        // The first showing moves the focus away and cancels. The host keeps one object for each
        // chooser, so the second showing would start on that slot if the focus were not set anew.
        Run(id, [](QDialog* d) {
            Key(d, Qt::Key_Tab);
            Key(d, Qt::Key_Tab);
            // Makes sure the focus really left cancel, without which the second showing would
            // prove nothing.
            EXPECT_NE(FocusedId(d), 2);
            d->reject();
        });
        Run(id, [](QDialog* d) {
            EXPECT_EQ(FocusedId(d), 2);
            d->reject();
        });
    }
}

TEST_F(DialogsTest, SlotButtonsShowTheCurrentLabels) {
    // Slot k gets month k + 3 and day 10 + k, so each label tells its slot: slot 2 reads 5月12日. A
    // button showing its neighbour's label would fail.
    for (int k = 0; k < 8; ++k)
        app.m_slotLabels[k] = Sjis(std::to_string(k + 3) + "月" + std::to_string(10 + k) + "日");
    // A label of zeros has to appear as it stands.
    app.m_slotLabels[5] = Sjis("0月0日");
    for (int id : {130, 131}) {
        Run(id, [](QDialog* d) {
            EXPECT_EQ(Button(d, 1000)->text(), QString::fromUtf8("3月10日"));
            EXPECT_EQ(Button(d, 1002)->text(), QString::fromUtf8("5月12日"));
            EXPECT_EQ(Button(d, 1005)->text(), QString::fromUtf8("0月0日"));
            EXPECT_EQ(Button(d, 1007)->text(), QString::fromUtf8("10月17日"));
            d->reject();
        });
    }
    // The same chooser object shown again picks up changed labels.
    app.m_slotLabels[2] = Sjis("12月31日");
    app.m_slotLabels[7] = "";
    // Kept to compare after the showing. With the same object, the new labels must have been read
    // when the dialog was shown and not when it was built.
    QDialog* before = host.Dialog(131);
    Run(131, [](QDialog* d) {
        EXPECT_EQ(Button(d, 1002)->text(), QString::fromUtf8("12月31日"));
        EXPECT_EQ(Button(d, 1007)->text(), QString());
        EXPECT_EQ(Button(d, 1000)->text(), QString::fromUtf8("3月10日"));
        d->reject();
    });
    EXPECT_EQ(host.Dialog(131), before);
}

TEST_F(DialogsTest, ChooserLaysOutTwoColumnsWithCancelTopRight) {
    for (int id : {130, 131}) {
        Run(id, [](QDialog* d) {
            QRect cancel = Button(d, 2)->geometry();
            QRect slot[8];
            for (int k = 0; k < 8; ++k)
                slot[k] = Button(d, 1000 + k)->geometry();
            for (int k = 0; k < 8; ++k) {
                EXPECT_EQ(slot[k].size(), cancel.size()) << k;
                EXPECT_TRUE(d->rect().contains(slot[k])) << k;
                // The slots run down the columns, 0 to 3 on the left and 4 to 7 on the right. Slot
                // 6 shares its x with slot 4 and its y with slot 2.
                EXPECT_EQ(slot[k].x(), slot[k < 4 ? 0 : 4].x()) << k;
                EXPECT_EQ(slot[k].y(), slot[k % 4].y()) << k;  // rows line up across columns
                // Slots 0 and 4 head their columns and have no neighbour above. Comparing slot 4
                // with slot 3 would compare across columns.
                if (k % 4) {
                    // QRect::bottom is the last row inside the rectangle, so a greater y means no
                    // overlap, though the buttons may touch.
                    EXPECT_GT(slot[k].y(), slot[k - 1].bottom()) << k;
                }
            }
            EXPECT_GT(slot[4].x(), slot[0].right());
            EXPECT_GT(cancel.x(), slot[4].right());
            EXPECT_EQ(cancel.y(), slot[0].y());
            EXPECT_TRUE(d->rect().contains(cancel));
            // The template's proportions: 177 x 87 units, buttons of 50 x 14.
            EXPECT_NEAR(double(d->width()) / cancel.width(), 177.0 / 50, 0.15);
            // Ratios are compared, not pixels, because the size of a dialog unit depends on the
            // font. Here 87 / 14 is about 6.21, and the measured ratio may differ by 0.4.
            EXPECT_NEAR(double(d->height()) / cancel.height(), 87.0 / 14, 0.4);
            d->reject();
        });
    }
    Run(133, [](QDialog* d) {
        QRect ok = Button(d, 1)->geometry(), cancel = Button(d, 2)->geometry();
        EXPECT_EQ(ok.y(), cancel.y());
        EXPECT_GT(cancel.x(), ok.right());
        EXPECT_TRUE(d->rect().contains(ok.united(cancel)));
        EXPECT_NEAR(double(d->width()) / ok.width(), 123.0 / 50, 0.1);
        d->reject();
    });
}

TEST_F(DialogsTest, DialogsHaveTheirCaptionsFontAndFixedSize) {
    const std::pair<int, const char*> captions[] = {
        {100, "ﾊﾞｰｼﾞｮﾝ情報(Vel)"},
        {130, "ロードする番号を選んでください"},
        {131, "セーブする番号を選んでください"},
        {132, "データをロードします"},
        {133, "データをセーブします"},
        {134, "Lantern Seasonsを終了しますか？"},
    };
    for (const auto& entry : captions) {
        const char* caption = entry.second;  // clang 14 captures no structured bindings
        Run(entry.first, [caption](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), QString::fromUtf8(caption));
            // QFontInfo reports the font that was really matched, while QFont only repeats the one
            // asked for. A machine without this font therefore fails here.
            EXPECT_EQ(QFontInfo(d->font()).family(), QStringLiteral("IPAPGothic"));
            EXPECT_EQ(d->font().pointSize(), 9);
            // Equal minimum and maximum sizes are what keep the dialog from being resized.
            EXPECT_EQ(d->minimumSize(), d->maximumSize());
            EXPECT_FALSE(d->isSizeGripEnabled());
            EXPECT_TRUE(d->isModal());
            d->reject();
        });
    }
}

TEST_F(DialogsTest, AboutBoxShowsIconAndVersion) {
    Run(100, [](QDialog* d) {
        // The labels are not looked up by name: any of them may hold the version text or the icon.
        bool version = false, icon = false;
        for (QLabel* label : d->findChildren<QLabel*>()) {
            version |= label->text() == QStringLiteral("Vel Version 1.0");
            icon |= !label->pixmap().isNull();
        }
        EXPECT_TRUE(version);
        EXPECT_TRUE(icon);
        Key(d, Qt::Key_Return);
    });
}

TEST_F(DialogsTest, DialogIsCentredOverItsParent) {
    QWidget frame;
    frame.setGeometry(200, 150, 640, 480);
    frame.show();
    host.SetParent(&frame);
    for (int id : {130, 134}) {
        Run(id, [&frame](QDialog* d) {
            // Both are top-level windows, so their geometries are in the same screen coordinates
            // and can be subtracted.
            QPoint offset = d->geometry().center() - frame.geometry().center();
            // Qt allows for a window frame it cannot measure here.
            EXPECT_LE(std::abs(offset.x()), 12) << offset.x();
            EXPECT_LE(std::abs(offset.y()), 42) << offset.y();
            d->reject();
        });
    }
    // The host belongs to the fixture and outlives this local frame, so it has to let go of it
    // before the frame is destroyed.
    host.SetParent(nullptr);
}

TEST_F(DialogsTest, TimersKeepRunningWhileADialogIsOpen) {
    int ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&ticks] { ++ticks; });
    clock.start(10);
    int result = Run(132, [](QDialog* d) {
        // The answer returns at once and leaves the dialog open for about 150 ms. The dialog is
        // the timer's context, so the click is dropped if the dialog is gone by then.
        QTimer::singleShot(150, d, [d] { FindDialogButton(d, 1)->click(); });
    });
    EXPECT_EQ(result, 1);
    // A 10 ms timer could tick about 15 times in that span. Asking for 5 leaves room for a slow
    // machine, while a loop that blocked timers would give none.
    EXPECT_GE(ticks, 5);
}

TEST_F(DialogsTest, SlotsWithARecordShowItBesideTheLabelAndTheRestOnlyTheLabel) {
    for (int k = 0; k < 8; ++k)
        app.m_slotLabels[k] = Sjis(std::to_string(k + 1) + "月1日");
    // Slot 3 is button 1003 in both choosers, and the only one whose record is to be shown.
    VelSlotRecord& r = app.m_slotRecords[3];
    r.shown = true;
    r.time = {2026, 12, 20, 9, 7, 5};
    r.line = "夜が明ける";
    r.picture.assign(kThumbBytes, 0);
    // A pixel takes three bytes with red first, so setting every third byte makes the whole
    // picture one red that can be searched for on the button.
    for (size_t i = 0; i < kThumbBytes; i += 3)
        r.picture[i] = 0xF0;             // red
    app.m_slotRecords[5].shown = false;  // a record that did not match: nothing of it
    app.m_slotRecords[5].line = "not shown";
    for (int id : {130, 131}) {
        Run(id, [](QDialog* d) {
            auto* slot = qobject_cast<CSlotButton*>(Button(d, 1003));
            ASSERT_NE(slot, nullptr);
            EXPECT_EQ(slot->text(), QString::fromUtf8("4月1日"));  // the caption stays the label
            EXPECT_TRUE(slot->HasRecord());
            // Hour and minute are padded to two digits, and the 5 seconds of the record are left
            // out.
            EXPECT_EQ(slot->TimeText(), QStringLiteral("2026/12/20 09:07"));
            EXPECT_EQ(slot->LineText(), QString::fromUtf8("夜が明ける"));
            ASSERT_FALSE(slot->Picture().isNull());
            EXPECT_EQ(slot->Picture().size(), QSize(96, 72));
            const QImage shown = slot->grab().toImage();
            const QImage picture = slot->Picture().toImage();
            EXPECT_EQ(qRed(picture.pixel(40, 30)), 0xF0);
            // The picture is drawn on the button, left of the text.
            bool red = false;
            // Searches the middle row of the button's left half for one pixel of the picture's
            // colour, so the test does not depend on the exact margin around the picture.
            for (int x = 0; x < shown.width() / 2 && !red; ++x)
                red = shown.pixel(x, shown.height() / 2) == picture.pixel(40, 30);
            EXPECT_TRUE(red);
            // A slot with no record, the slot whose record is not shown, and the last slot.
            for (int id : {1000, 1005, 1007}) {
                auto* other = qobject_cast<CSlotButton*>(Button(d, id));
                ASSERT_NE(other, nullptr);
                EXPECT_FALSE(other->HasRecord()) << id;
                // Button 1000 + k carries month k + 1, so id - 999 is the month: button 1005 reads
                // 6月1日.
                EXPECT_EQ(other->text(),
                          QString::fromStdString(std::to_string(id - 999) + "月1日"));
            }
            // Larger buttons, still two columns of four with cancel at the right of the top row.
            QRect cancel = Button(d, 2)->geometry();
            // At least the height of the 72-pixel picture, so that it is not cut off.
            EXPECT_GE(Button(d, 1000)->height(), 72);
            EXPECT_EQ(Button(d, 1004)->y(), Button(d, 1000)->y());
            EXPECT_GT(Button(d, 1004)->x(), Button(d, 1000)->geometry().right());
            EXPECT_GT(cancel.x(), Button(d, 1004)->geometry().right());
            EXPECT_EQ(cancel.y(), Button(d, 1000)->y());
            for (int k = 0; k < 8; ++k)
                EXPECT_TRUE(d->rect().contains(Button(d, 1000 + k)->geometry())) << k;
            d->reject();
        });
    }
    // Focus and Tab order are the template's.
    EXPECT_EQ(TabWalk(130, 8), (std::vector<int>{2, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 2}));
    // Four Tabs from cancel pass buttons 1000 to 1002 and stop on 1003, whose code is 10004. The
    // larger layout must not change that.
    EXPECT_EQ(Keys(131, {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return}),
              10004);

    // Without records the chooser is the template's again.
    app.m_slotRecords[3] = VelSlotRecord();
    Run(131, [](QDialog* d) {
        // The chooser was laid out larger for the record before. Slots of cancel's size show that
        // this is undone when the records are gone.
        EXPECT_EQ(Button(d, 1000)->size(), Button(d, 2)->size());
        EXPECT_FALSE(qobject_cast<CSlotButton*>(Button(d, 1003))->HasRecord());
        d->reject();
    });
}

TEST_F(DialogsTest, ConfirmationsAskTheirQuestionInsideTheDialog) {
    const std::pair<int, const char*> questions[] = {
        {132, "データをロードします"},
        {133, "データをセーブします"},
        {134, "Lantern Seasonsを終了しますか？"},
    };
    for (const auto& entry : questions) {
        const char* question = entry.second;
        Run(entry.first, [question](QDialog* d) {
            auto* label = d->findChild<QLabel*>(QStringLiteral("question"));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), QString::fromUtf8(question));
            EXPECT_TRUE(label->isVisible());
            // Above the buttons, and all of it inside the dialog.
            EXPECT_LT(label->geometry().bottom(), Button(d, 1)->y());
            EXPECT_TRUE(d->rect().contains(label->geometry()));
            const QFontMetrics metrics(label->font());
            // Works out the height the question needs when wrapped to the label's width. If that
            // were more than the label's height, the end of the text would be cut off.
            const QRect needed = metrics.boundingRect(
                label->rect(), Qt::TextWordWrap | Qt::AlignCenter, label->text());
            EXPECT_LE(needed.height(), label->height()) << question;
            // A label that took the focus would add a stop to the Tab order, which for a
            // confirmation goes from OK to cancel and back.
            EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
            d->reject();
        });
    }
}

TEST_F(DialogsTest, UnknownTemplateIsRefused) {
    host.m_onShown = [](QDialog*, int) { ADD_FAILURE() << "nothing should be shown"; };
    // 129 and 135 lie just outside the run of 130 to 134. The refusal is -1, which is none of the
    // buttons' codes.
    EXPECT_EQ(host.DoModal(129), -1);
    EXPECT_EQ(host.Dialog(135), nullptr);
    EXPECT_FALSE(host.InDialog());
}

}  // namespace
