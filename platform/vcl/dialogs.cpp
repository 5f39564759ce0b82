// The dialog provider: scripted answers for tests, Qt dialogs otherwise (see dialogs.h).
#include "platform/vcl/dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/vcl/application.h"
#include "platform/vcl/dialogwindow_private.h"
#include "platform/vcl/qtbridge_private.h"
#include "platform/win/messages.h"
#include "platform/win/wndmgr.h"

namespace {

qm::DialogScript& Script() {
    static qm::DialogScript script;
    return script;
}

// Shows a dialog of Qt's own as a modal window and runs the program's loop until the
// dialog is done. When the application terminates meanwhile (a stop asked for from outside,
// the session ending), the dialog ends unanswered, as a modal form ends cancelled: an open
// question does not hold the program up. Gives whether the dialog ended by itself.
//
// The window that was active before comes to the front again when the dialog ends, as a
// dialog's owner does on the desktop this program was written for; the window system would
// otherwise hand the activation to whichever window lies below, and a window that asked for a
// file (the import wizard) would be left behind the one it was opened from.
bool RunModal(QDialog& dialog) {
    if (Application->Terminated()) return false;
    // The window system's active window, which Qt may learn of only later.
    struct GiveBack {
        HWND window = GetForegroundWindow();
        ~GiveBack() {
            if (window && IsWindow(window) && IsWindowVisible(window)) SetForegroundWindow(window);
        }
    } give_back;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    Application->LoopUntil([&] { return !dialog.isVisible(); });
    if (!dialog.isVisible()) return true;
    dialog.done(QDialog::Rejected);
    return false;
}

qm::DialogAnswer RunMessageBox(const qm::DialogRequest& r) {
    QMessageBox box;
    box.setWindowTitle(qm::ToQString(r.title));
    box.setText(qm::ToQString(r.text));
    switch (r.flags & 0xF0) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    struct Button {
        QMessageBox::StandardButton qt;
        int id;
    };
    std::vector<Button> buttons;
    switch (r.flags & 0xF) {
    case MB_OKCANCEL:
        buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_ABORTRETRYIGNORE:
        buttons = {{QMessageBox::Abort, IDABORT},
                   {QMessageBox::Retry, IDRETRY},
                   {QMessageBox::Ignore, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        buttons = {
            {QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        break;
    case MB_RETRYCANCEL:
        buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    default:
        buttons = {{QMessageBox::Ok, IDOK}};
        break;
    }
    for (const Button& b : buttons)
        box.addButton(b.qt);
    // The default button is the one Return presses; without it Qt would take the first
    // accepting button, which for a Yes/No box is Yes whatever the flags ask for.
    const std::size_t default_index = (r.flags >> 8) & 0xF;
    if (default_index < buttons.size()) box.setDefaultButton(buttons[default_index].qt);
    if (r.flags & MB_TOPMOST) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    qm::DialogAnswer answer;
    if (!RunModal(box)) return answer;
    QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    for (const Button& b : buttons)
        if (b.qt == pressed) answer.button = b.id;
    return answer;
}

QString FilterText(const qm::DialogRequest& r) {
    QStringList parts;
    for (const auto& [name, pattern] : r.filters) {
        QString p = qm::ToQString(pattern);
        p.replace(';', ' ');
        parts << qm::ToQString(name) + " (" + p + ")";
    }
    return parts.join(";;");
}

qm::DialogAnswer RunChooser(const qm::DialogRequest& r) {
    qm::DialogAnswer answer;
    if (r.kind == qm::DialogRequest::ChooseColor) {
        for (int i = 0; i < 16; ++i) {
            QColorDialog::setCustomColor(i, qm::ToQColor(r.custom_colors[i]));
        }
        QColorDialog chooser(qm::ToQColor(r.color));
        chooser.setWindowTitle(qm::ToQString(r.title));
        const bool chosen = RunModal(chooser) && chooser.result() == QDialog::Accepted;
        const QColor c = chosen ? chooser.selectedColor() : QColor();
        for (int i = 0; i < 16; ++i) {
            QColor cc = QColorDialog::customColor(i);
            answer.custom_colors[i] = static_cast<TColor>(RGB(cc.red(), cc.green(), cc.blue()));
        }
        if (!c.isValid()) return answer;
        answer.accepted = true;
        answer.color = static_cast<TColor>(RGB(c.red(), c.green(), c.blue()));
        return answer;
    }
    QFileDialog dialog(nullptr, qm::ToQString(r.title), qm::ToQString(r.folder), FilterText(r));
    switch (r.kind) {
    case qm::DialogRequest::OpenFile:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(r.multiple     ? QFileDialog::ExistingFiles
                           : r.must_exist ? QFileDialog::ExistingFile
                                          : QFileDialog::AnyFile);
        break;
    case qm::DialogRequest::SaveFile:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!r.confirm_replace) dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (!r.default_extension.IsEmpty())
            dialog.setDefaultSuffix(qm::ToQString(r.default_extension));
        if (!r.file_name.IsEmpty()) dialog.selectFile(qm::ToQString(r.file_name));
        break;
    default:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    // The chooser is shown and laid out when its own loop first runs.
    qm::vcl_detail::ChooserWindows windows(&dialog);
    if (r.shown) QTimer::singleShot(0, &dialog, [&r, &windows] { r.shown(windows.Inner()); });
    if (!RunModal(dialog) || dialog.result() != QDialog::Accepted) return answer;
    answer.accepted = true;
    for (const QString& f : dialog.selectedFiles())
        answer.files.push_back(qm::FromQString(f));
    if (r.kind == qm::DialogRequest::ChooseFolder && !answer.files.empty())
        answer.folder = answer.files.front();
    return answer;
}

} // namespace

namespace qm {

void SetDialogScript(DialogScript script) {
    Script() = std::move(script);
}

DialogAnswer RunDialog(const DialogRequest& request) {
    if (Script()) return Script()(request);
    EnsureGuiApplication();
    return request.kind == DialogRequest::MessageBox ? RunMessageBox(request) : RunChooser(request);
}

} // namespace qm

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    qm::DialogRequest r;
    r.kind = qm::DialogRequest::MessageBox;
    r.text = text;
    r.title = caption;
    r.flags = type;
    return qm::RunDialog(r).button;
}

void ShowMessage(const AnsiString& text) {
    MessageBoxA(nullptr, text.c_str(), Application->Title().c_str(), MB_OK);
}

int MessageDlg(const AnsiString& text, TMsgDlgType type, TMsgDlgButtons buttons, int) {
    UINT flags = MB_OK;
    if ((buttons & mbYes) && (buttons & mbNo))
        flags = buttons & mbCancel ? MB_YESNOCANCEL : MB_YESNO;
    else if (buttons & mbAbort)
        flags = MB_ABORTRETRYIGNORE;
    else if (buttons & mbRetry)
        flags = MB_RETRYCANCEL;
    else if (buttons & mbCancel)
        flags = MB_OKCANCEL;
    static const UINT icons[] = {MB_ICONWARNING, MB_ICONERROR, MB_ICONINFORMATION, MB_ICONQUESTION,
                                 0};
    flags |= icons[type];
    static const char* titles[] = {"Warning", "Error", "Information", "Confirm", ""};
    AnsiString title = type == mtCustom ? Application->Title() : AnsiString(titles[type]);
    int id = MessageBoxA(nullptr, text.c_str(), title.c_str(), flags);
    // The IDs and the modal results share their numbers.
    return id;
}
