// What the screen shows (see screengrab.h), through the toolkit's screen grab.
#include "platform/vcl/screengrab.h"

#include "platform/win/layerwindow_private.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

// Copies a rectangle of the primary screen through Qt into a new bitmap that the caller owns. No
// screen, a width or height of zero or less, or a null grab leaves that bitmap empty.
std::unique_ptr<TBitmap> GrabScreenRect(const TRect& rect) {
    auto bitmap = std::make_unique<TBitmap>();
    QmEnsureGuiApplication();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || rect.Width() <= 0 || rect.Height() <= 0) return bitmap;
    QImage image =
        screen->grabWindow(0, rect.Left, rect.Top, rect.Width(), rect.Height()).toImage();
    if (!image.isNull()) bitmap->SetImage(image);
    return bitmap;
}
