// The questions over the dialog provider (see confirm.h).
#include "runtime/confirm.h"

#include "runtime/trace.h"

#include "runtime/translate.h"
#include "platform/vcl/dialogs.h"

namespace {
// Each question tries its own pointer in the stored provider first and passes that result on
// unchanged. Where the pointer is null, it fills a DialogRequest, runs it and turns the pressed
// button into the caller's number. The pointers are tested one by one, so a provider may replace
// just some of the questions.
ConfirmProvider provider;
} // namespace

void SetConfirmProvider(const ConfirmProvider* p) {
    // A null pointer stores a default provider, whose null fields bring the message boxes back.
    provider = p ? *p : ConfirmProvider();
}

int ShowConfirm(TIForm* owner, AnsiString message, AnsiString first, AnsiString second,
                AnsiString third) {
    QM_TRACE();
    if (provider.show_confirm) return provider.show_confirm(owner, message, first, second, third);
    qm::DialogRequest request;
    request.kind = qm::DialogRequest::MessageBox;
    request.text = message;
    request.flags = MB_YESNOCANCEL | MB_ICONQUESTION;
    int button = qm::RunDialog(request).button;
    if (button == IDYES) return 1;
    if (button == IDNO) return 7;
    // Any result but IDYES and IDNO ends here, so an unexpected button counts as the third answer.
    return 4;
}

int ShowConfirmOKFirst(TIForm* owner, AnsiString message, AnsiString first, AnsiString second) {
    QM_TRACE();
    if (provider.show_confirm_ok_first)
        return provider.show_confirm_ok_first(owner, message, first, second);
    qm::DialogRequest request;
    request.kind = qm::DialogRequest::MessageBox;
    request.title = alang_get("Confirm");
    request.text = message;
    request.flags = MB_OKCANCEL | MB_ICONQUESTION;
    return qm::RunDialog(request).button == IDOK ? 1 : 2;
}

void ShowOKMessage(AnsiString message) {
    QM_TRACE();
    if (provider.show_ok_message) {
        provider.show_ok_message(message);
        return;
    }
    qm::DialogRequest request;
    request.kind = qm::DialogRequest::MessageBox;
    request.text = message;
    request.flags = MB_OK;
    qm::RunDialog(request);
}
