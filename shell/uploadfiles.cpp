// The share request and its hand-over to the shared files window (see uploadfiles.h).
#include "shell/uploadfiles.h"

#include "runtime/log.h"
#include "runtime/trace.h"

namespace {

UploadFilesHandler upload_files = nullptr;

} // namespace

void UploadFileOptionsClear(UploadFileOptions& options) {
    options = UploadFileOptions();
}

void UploadFiles(const AList<AnsiString>& files, const UploadFileOptions& options) {
    QM_TRACE();
    if (files.Count() <= 0) return;
    if (upload_files)
        upload_files(files, options);
    else
        imsg("%d file(s) to share, but file sharing is not running", files.Count());
}

void SetUploadFilesHandler(UploadFilesHandler handler) {
    upload_files = handler;
}
