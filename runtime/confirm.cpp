// The questions over the dialog provider (see confirm.h).
#include "runtime/confirm.h"

#include "runtime/trace.h"

#include "runtime/translate.h"
#include "platform/vcl/dialogs.h"

int ShowConfirm(TIForm*, AnsiString message, AnsiString, AnsiString, AnsiString) {
    QM_TRACE();
    qm::DialogRequest request;
    request.kind = qm::DialogRequest::MessageBox;
    request.text = message;
    request.flags = MB_YESNOCANCEL | MB_ICONQUESTION;
    int button = qm::RunDialog(request).button;
    if (button == IDYES) return 1;
    if (button == IDNO) return 7;
    return 4;
}

int ShowConfirmOKFirst(TIForm*, AnsiString message, AnsiString, AnsiString) {
    QM_TRACE();
    qm::DialogRequest request;
    request.kind = qm::DialogRequest::MessageBox;
    request.title = alang_get("Confirm");
    request.text = message;
    request.flags = MB_OKCANCEL | MB_ICONQUESTION;
    return qm::RunDialog(request).button == IDOK ? 1 : 2;
}

void ShowOKMessage(AnsiString message) {
    QM_TRACE();
    qm::DialogRequest request;
    request.kind = qm::DialogRequest::MessageBox;
    request.text = message;
    request.flags = MB_OK;
    qm::RunDialog(request);
}
