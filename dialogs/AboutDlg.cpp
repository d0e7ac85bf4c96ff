/*
 * Builds the About box from template rectangles and supplies the program's icon. The constructor
 * asks ProgramIcon for a 32-pixel picture, sets it beside the version text and makes OK the
 * default button. ProgramIcon prefers the application's window icon and paints a picture of its
 * own only when that icon is null.
 */
#include "dialogs/AboutDlg.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent)
    : CVelDialog(100, QString::fromUtf8("ﾊﾞｰｼﾞｮﾝ情報(Vel)"), 235, 55, parent) {
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setPixmap(ProgramIcon(32));
    // Only the corner comes from the template; the size stays 32 pixels to match the pixmap,
    // whatever the dialog units map to.
    icon->setGeometry(QRect(MapDialogRect(QRect(11, 17, 0, 0)).topLeft(), QSize(32, 32)));

    auto* version = new QLabel(QStringLiteral("Vel Version 1.0"), this);
    version->setObjectName(QStringLiteral("version"));
    version->setGeometry(MapDialogRect(QRect(40, 10, 119, 8)));

    QPushButton* ok = AddButton(DlgId::Ok, QStringLiteral("OK"), QRect(178, 7, 50, 14));
    ok->setAutoDefault(true);
    ok->setDefault(true);
}

QPixmap CAboutDlg::ProgramIcon(int size) {
    QIcon appIcon = QApplication::windowIcon();
    if (!appIcon.isNull()) return appIcon.pixmap(size, size);

    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Coordinates below lie on a 32 by 32 grid; at size 64 the body, 22 units wide, comes out 44
    // pixels wide.
    p.scale(size / 32.0, size / 32.0);
    // A paper lantern: dark caps, a glowing ribbed body, a hanging loop.
    p.setPen(QPen(QColor(60, 40, 30), 1.5));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is the upper half.
    p.drawArc(QRectF(13, 0.5, 6, 5), 0, 180 * 16);
    QLinearGradient glow(6, 0, 26, 0);
    glow.setColorAt(0, QColor(200, 60, 20));
    glow.setColorAt(0.5, QColor(255, 190, 80));
    glow.setColorAt(1, QColor(200, 60, 20));
    p.setBrush(glow);
    p.setPen(QPen(QColor(120, 40, 10), 1));
    p.drawEllipse(QRectF(5, 5, 22, 23));
    p.setPen(QPen(QColor(150, 60, 20, 160), 0.8));
    for (int y = 10; y <= 24; y += 4)
        p.drawLine(QPointF(7, y), QPointF(25, y));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 40, 30));
    p.drawRoundedRect(QRectF(10, 4, 12, 3), 1, 1);
    p.drawRoundedRect(QRectF(10, 26, 12, 3), 1, 1);
    return pixmap;
}
