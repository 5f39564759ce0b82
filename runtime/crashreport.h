// The crash report: "Crash.log" beside the program and the crash dialog.
//
// HandleException puts together what the trace and log services collected (the position of
// the fault, the last function entries, the recent log messages and the call stack) with the
// exception's data and the system version, writes it to "Crash.log" and shows a small dialog
// that offers to mail the report and to view the log. The program then goes on running,
// except for a report the hang watchdog asks for, which ends the process with exit code 0.
//
// The first report of a run moves the previous "Crash.log" to "Crash.log.old"; later reports
// of the run show their dialog and log through emsg but leave the file as the first one wrote
// it. A report is refused while one is in progress and for 10 seconds after a dialog closed.
//
// Choices, and why: this platform keeps no raise address or run-time
// error address of an exception, so both are written as zero; the file and line of the most
// recent throw are the trace's position held as the report begins (where the fault was raised
// in traced code, or where the user-interface thread stood for a watchdog report), not the
// report's own.
//
// A report is claimed in one atomic step (crash_claim), since the watchdog's thread and a
// fault on the user-interface thread may ask for one at the same moment: the loser returns at
// once and never touches the report's file stream.
#pragma once

#include "platform/vcl/ansistring.h"

class TObject;
class Exception;

// Makes one report (see above). sender and exception may be null; extra is written to the log
// after the sender line; end_after ends the process after writing (no dialog).
void HandleException(TObject* sender, Exception* exception, AnsiString extra, bool end_after);
// The application's exception event: holds the trace, then HandleException(sender, exception,
// "", false). The exception counts as handled.
void AppExceptionHandler(TObject* sender, Exception* exception);
// Makes the trace service install AppExceptionHandler as Application->OnException when it
// starts (fmsg_init).
void crash_report_install();
// The full path of "Crash.log" in the program folder.
AnsiString CrashName();
// When "Crash.log" exists: deletes "Crash.log.old" and renames "Crash.log" to it.
void CrashCheckCycle();
// Unless disabled: formats (cut at 1,500 characters), opens "Crash.log" for appending when it
// is not open (silently nothing when that fails) and writes the text and a line feed. The file
// is a text stream of the run-time layer (platform/rtl/files.h): its path rules apply, and
// every line feed reaches the disk as CR LF.
void crash_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void crash_log_flush();
void crash_log_close();
// From now on crash_log writes nothing for the rest of the run.
void crash_log_disable();
// The text for a mail link: carriage returns dropped, every byte outside the URL unreserved
// set (letters, digits, '-', '.', '_', '~') written as "%XX" (so a blank is "%20" and a line
// feed "%0A").
AnsiString crash_mail_encode(AnsiString text);
// Shows the crash dialog modally: the message in a read-only memo, an OK button, a send button
// (when send is not empty; opens send_target, the dialog stays open) and a view button (when
// view is not empty; opens view_target and closes the dialog).
void crash_dialog(AnsiString message, AnsiString title, AnsiString ok, AnsiString send,
                  AnsiString send_target, AnsiString view, AnsiString view_target);
// The number of reports made in this run.
int crash_report_count();
