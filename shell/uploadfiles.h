// The share request that the shell hands to the shared files window: the upload client's
// options (uploadcmd.h) travel in one UploadFileOptions record together with the files.
//
// The shared files window sits above the shell, so UploadFiles reaches it through a handler
// that the window sets when it starts (SetUploadFilesHandler). Until one is set, the files are
// logged and dropped.
#pragma once

#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"

// One share request. The share dialog acts on share_at_once and target_folder; the other
// fields travel with the request.
struct UploadFileOptions {
    bool share_at_once = false;
    AnsiString text; // not set by the shell
    AnsiString target_folder;
    bool expiry_given = false;
    int expiry_days = 0;
    bool copy_link_given = false;
    bool copy_link = false;
    bool close_when_done = false;
    bool close_given = false;
};

// Sets every flag to false, both texts to empty and the number to 0.
void UploadFileOptionsClear(UploadFileOptions& options);

// Offers the files for sharing with the request: nothing for an empty list; otherwise the
// handler gets them (the shared files window opens its share dialog with them).
void UploadFiles(const AList<AnsiString>& files, const UploadFileOptions& options);

using UploadFilesHandler = void (*)(const AList<AnsiString>& files,
                                    const UploadFileOptions& options);
// Sets (or with null, clears) where UploadFiles hands its files.
void SetUploadFilesHandler(UploadFilesHandler handler);
