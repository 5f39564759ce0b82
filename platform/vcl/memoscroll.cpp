// The memo's scroll messages (see stdctrls.h): Qt scrolls the memo's text itself (its scroll
// bars, the wheel, the caret), and a control that paints over the text must hear of it as the
// API's window tells its owner, by WM_VSCROLL and WM_HSCROLL; the same messages sent by code
// scroll the memo, as do EM_LINESCROLL and EM_SCROLLCARET.
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>

#include "platform/vcl/ctlmsgs.h"
#include "platform/vcl/qtbridge_private.h"
#include "platform/vcl/stdctrls.h"

void TMemo::ConnectScrollBars(QPlainTextEdit* memo) {
    auto tell = [this](UINT msg, QScrollBar* bar) {
        // A move made by the memo's own handling of a scroll message is told by that message.
        if (scrolling_) return;
        // The thumb position is 16 bits wide in the message; past it the receiver reads the
        // memo itself (EM_GETFIRSTVISIBLELINE).
        const int code = bar->isSliderDown() ? SB_THUMBTRACK : SB_THUMBPOSITION;
        TMessage m{msg, MAKEWPARAM(code, std::clamp(bar->value(), 0, 0xFFFF)), 0, 0};
        scroll_from_widget_ = true;
        PerformFromWidget(m);
        scroll_from_widget_ = false;
    };
    // The text's vertical moves change the bar with its signals held back (page steps), but
    // each one asks for the moved text to be drawn, with the distance.
    QObject::connect(memo, &QPlainTextEdit::updateRequest, [memo, tell](const QRect&, int dy) {
        if (dy != 0) tell(WM_VSCROLL, memo->verticalScrollBar());
    });
    QScrollBar* across = memo->horizontalScrollBar();
    QObject::connect(across, &QScrollBar::valueChanged,
                     [across, tell](int) { tell(WM_HSCROLL, across); });
}

void TMemo::DefaultHandler(TMessage& message) {
    auto* memo = qobject_cast<QPlainTextEdit*>(widget_);
    switch (message.Msg) {
    case WM_VSCROLL:
    case WM_HSCROLL: {
        TCustomEdit::DefaultHandler(message);
        // Told by Qt after it scrolled: nothing more to do.
        if (!memo || scroll_from_widget_) return;
        QScrollBar* bar =
            message.Msg == WM_VSCROLL ? memo->verticalScrollBar() : memo->horizontalScrollBar();
        scrolling_ = true;
        switch (LOWORD(message.WParam)) {
        case SB_LINEUP:
            bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
            break;
        case SB_LINEDOWN:
            bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            break;
        case SB_PAGEUP:
            bar->triggerAction(QAbstractSlider::SliderPageStepSub);
            break;
        case SB_PAGEDOWN:
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            bar->setValue(HIWORD(message.WParam));
            break;
        case SB_TOP:
            bar->triggerAction(QAbstractSlider::SliderToMinimum);
            break;
        case SB_BOTTOM:
            bar->triggerAction(QAbstractSlider::SliderToMaximum);
            break;
        default: // SB_ENDSCROLL
            break;
        }
        scrolling_ = false;
        return;
    }
    case EM_LINESCROLL:
        TCustomEdit::DefaultHandler(message);
        if (!memo) return;
        scrolling_ = true;
        memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->value() +
                                            static_cast<int>(message.LParam));
        memo->horizontalScrollBar()->setValue(memo->horizontalScrollBar()->value() +
                                              static_cast<int>(message.WParam) *
                                                  memo->fontMetrics().averageCharWidth());
        scrolling_ = false;
        message.Result = TRUE;
        return;
    case EM_SCROLLCARET:
        TCustomEdit::DefaultHandler(message);
        if (memo) memo->ensureCursorVisible();
        message.Result = TRUE;
        return;
    case EM_GETFIRSTVISIBLELINE:
        TCustomEdit::DefaultHandler(message);
        if (memo) message.Result = memo->verticalScrollBar()->value();
        return;
    default:
        TCustomEdit::DefaultHandler(message);
        return;
    }
}
