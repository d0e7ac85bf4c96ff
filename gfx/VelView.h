// The game view: the one window in which the game is seen. It composes every frame from the
// document, is the game's only clock (a 100 ms timer) and its only source of player input. What a
// tick or an input does to the game is the document's business (CVelDoc::Tick, Click, ...): the
// view maps pixels to choices, hands the event over and repaints.
#pragma once

#include <QWidget>

#include "engine/Platform.h"

class CVelApp;
class CVelDoc;

class CVelView : public QWidget, public IVelWnd {
    Q_OBJECT

  public:
    // Stores itself as the application's three repaint references.
    CVelView(CVelApp& app, CVelDoc& doc, QWidget* parent = nullptr);
    ~CVelView() override;

    // IVelWnd: repaints never erase. A rectangle is one of the picture's (device pixels from
    // its top-left corner; at one device pixel a logical one and no bars, the client's own).
    void Invalidate() override;
    void InvalidateRect(const VelRect& rect) override;

    // Where the picture goes in the client, in device pixels: the whole client, but in the
    // player's full screen as the application's fit says.
    VelRect PictureRect() const;

    // The handlers of the view's messages, callable directly by a headless driver. Positions are
    // client coordinates.
    void OnTimer();
    void OnLButtonUp(int x, int y);
    void OnMouseMove(int x, int y);
    void OnRButtonUp();
    void OnKeyDown(int key, int repeatCount);  // key 17 is Ctrl
    void OnKeyUp(int key);
    // The reader's keys (Qt key codes, without Ctrl or Alt): returns whether the key is one.
    // `repeat` is the key's auto-repeat, which only scrolls and moves the highlight.
    bool OnReadingKey(int qtKey, bool repeat);
    // The mouse wheel turned by `notches` (above 0: up).
    void OnWheel(int notches);
    void OnSize(int cw, int ch);

    // The 100 ms timer runs from creation; a headless driver stops it and ticks by hand.
    void StartTimer();
    void StopTimer();

    // The whole client area as last painted.
    QImage LastFrame() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Tab is the game's key, not a move to another widget.
    bool focusNextPrevChild(bool next) override;
    // The frame shows no focus, so gaining or losing it repaints nothing (QWidget's would
    // repaint the whole view when the window is first activated).
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    // The choice whose box holds the client point, or CVelDoc::kNoChoice.
    int ChoiceUnder(int x, int y) const;
    // The fullScreen argument of LayoutFor for the picture's size.
    int LayoutMode() const;

    struct Impl;
    Impl* m_impl;
    CVelApp& m_app;
    CVelDoc& m_doc;
};
