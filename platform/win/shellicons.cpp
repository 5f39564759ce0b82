// The shell's small icons (shellicons.h). The shared list holds one icon per key: "folder"
// or a MIME type's name; the key's index is kept, so each kind of file is drawn once, when a
// list first shows it (a list filled while its window is unshown loads no icon theme).
#include "platform/win/shellicons.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QStyle>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "platform/win/files.h"
#include "platform/win/imagelist_private.h"
#include "platform/win/layerwindow_private.h"

namespace {

constexpr int kIconSize = 16;
constexpr std::size_t kMaxPath = 4095;

struct SystemIcons {
    HIMAGELIST list = qm::NewSharedImageList(kIconSize, kIconSize);
    std::map<std::string, int> index_of;
};

SystemIcons& Icons() {
    static SystemIcons icons;
    return icons;
}

bool Offscreen() {
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

QImage Rendered(const QIcon& icon) {
    if (icon.isNull()) return QImage();
    return icon.pixmap(kIconSize, kIconSize).toImage();
}

QImage StyleIcon(QStyle::StandardPixmap which) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return QImage();
    return Rendered(QApplication::style()->standardIcon(which));
}

// The last resort: a page with a folded corner, or a folder with its tab.
QImage Drawn(bool folder) {
    QImage image(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(QColor(96, 96, 96));
    if (folder) {
        painter.setBrush(QColor(230, 190, 80));
        painter.drawRect(1, 2, 6, 2);
        painter.drawRect(1, 4, 13, 9);
    } else {
        painter.setBrush(Qt::white);
        painter.drawRect(3, 1, 9, 13);
        painter.drawLine(9, 1, 12, 4);
    }
    return image;
}

QImage FolderImage() {
    QImage image;
    if (!Offscreen()) image = Rendered(QIcon::fromTheme(QStringLiteral("folder")));
    if (image.isNull()) image = StyleIcon(QStyle::SP_DirIcon);
    return image.isNull() ? Drawn(true) : image;
}

QImage TypeImage(const QMimeType& type) {
    QImage image;
    if (!Offscreen()) {
        image = Rendered(QIcon::fromTheme(type.iconName()));
        if (image.isNull()) image = Rendered(QIcon::fromTheme(type.genericIconName()));
    }
    if (image.isNull()) image = StyleIcon(QStyle::SP_FileIcon);
    return image.isNull() ? Drawn(false) : image;
}

int IndexOf(const std::string& key, std::function<QImage()> make) {
    SystemIcons& icons = Icons();
    auto known = icons.index_of.find(key);
    if (known != icons.index_of.end()) return known->second;
    // Each maker gives an image (the drawn one at the last), so the index is sure beforehand.
    const int index = qm::ImageListAddMade(icons.list, std::move(make));
    if (index >= 0) icons.index_of[key] = index;
    return index;
}

} // namespace

DWORD_PTR SHGetFileInfoA(LPCSTR path, DWORD attributes, SHFILEINFOA* info, UINT size, UINT flags) {
    if (!info || size < sizeof(SHFILEINFOA)) return 0;
    info->hIcon = nullptr;
    info->iIcon = -1;
    const UINT needed = SHGFI_SYSICONINDEX | SHGFI_SMALLICON;
    if (!path || (flags & needed) != needed || std::strlen(path) > kMaxPath) return 0;
    QmEnsureGuiApplication();
    QString name = QString::fromUtf8(path);
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    bool folder = false;
    QMimeType type;
    static const QMimeDatabase types;
    if (flags & SHGFI_USEFILEATTRIBUTES) {
        folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (!folder) {
            // A name that is only an ending (".txt") names that type of file, as in the
            // API; the type database would take it for a hidden file without one.
            const int slash = static_cast<int>(name.lastIndexOf(QLatin1Char('/')));
            if (name.mid(slash + 1).startsWith(QLatin1Char('.'))) name.insert(slash + 1, 'x');
            type = types.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        }
    } else {
        const QFileInfo file(name);
        if (!file.exists()) return 0;
        folder = file.isDir();
        if (!folder) type = types.mimeTypeForFile(file);
    }
    info->iIcon = folder ? IndexOf("folder", FolderImage)
                         : IndexOf(type.name().toStdString(), [type] { return TypeImage(type); });
    if (info->iIcon < 0) return 0;
    return reinterpret_cast<DWORD_PTR>(Icons().list);
}
