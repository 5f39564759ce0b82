// Inside the class library only: the conversions between the library's values and Qt's that
// the control, form and application files share, and the lookup from a widget to its control.
// Declared with incomplete Qt types so that this header needs no Qt header.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/vcl/controls.h"
#include "platform/win/dispatch.h"

class QString;
class QColor;

namespace qm {

// UTF-8 text to Qt and back (the program's texts are UTF-8).
QString ToQString(const AnsiString& text);
AnsiString FromQString(const QString& text);
// A path of the program (either separator, as every file call takes) as Qt's file name.
QString ToQPath(const AnsiString& path);
// A colour (system colours resolved) as Qt's.
QColor ToQColor(TColor color);
// The Qt::CursorShape of a cursor.
int ToQtCursor(TCursor cursor);
// Hands the widget's events to the control (TControl::WidgetEvent).
void BridgeWidget(TControl* control, QWidget* widget);
// The control whose widget this is, or null.
TControl* ControlOfWidget(QWidget* widget);
// The Qt application object exists after this, and names untitled windows after the program.
void EnsureGuiApplication();
// Gives Qt the application's title (TApplication::Title) as the name of every window without a
// title of its own; nothing before the Qt application exists or while no title is set.
void NameUntitledWindows();
// A widget that shows a control's backing image (a top-level window when window is true).
QWidget* NewPaintedWidget(TControl* control, QWidget* parent, bool window);

// The component on whose behalf the layer is calling program code; it becomes the Sender of
// Application->OnException when the call throws.
extern TObject* g_dispatch_sender;

// The dispatch point (dispatch.h) with the sender recorded.
template <class Fn> bool DispatchFrom(TObject* sender, Fn&& fn) {
    TObject* outer = g_dispatch_sender;
    g_dispatch_sender = sender;
    bool ok = QmDispatch(std::forward<Fn>(fn));
    g_dispatch_sender = outer;
    return ok;
}

} // namespace qm
