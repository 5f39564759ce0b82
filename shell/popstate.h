// The states of the one server session: which kind of command is in flight. The sync runs the
// session and holds its state (sync/syncstate.h, SyncPopState); the upgrade's commands run in
// the same session under two of these states (shell/upgradesession.h). Exactly one command is
// in flight at a time; POP_S_AVAIL means none, so that a command may start.
#pragma once

enum PopState : int {
    POP_S_AVAIL = 0,          // no command in flight
    POP_S_GET_LIST = 1,       // "xcal_list"
    POP_S_LOAD = 2,           // "xcal_get "
    POP_S_SAVE = 3,           // "xcal_set "
    POP_S_DEL = 4,            // "xcal_del "
    POP_S_LISTENING = 5,      // the long poll "xlisten"
    POP_XFILE_LIST = 6,       // the shared-file listing
    POP_XFILE_PUT = 7,        // a file upload
    POP_XFILE_INFO_PUT = 8,   // a settings upload "xfile_put_info"
    POP_XFILE_GET = 9,        // a file download
    POP_XFILE_DEL = 10,       // a file deletion
    POP_ID_RANGE_GET = 11,    // "xcal_id_range"
    POP_GET_QUOTA = 12,       // "xfile_quota"
    POP_GET_URL = 13,         // "xfile_url"
    POP_CHECK_VERSION = 14,   // "xfile_version"
    POP_GET_USER_DOM = 15,    // "xget_userdom"
    POP_UPGRADE1 = 16,        // the upgrade's download name is asked for
    POP_UPGRADE2 = 17,        // a file of the upgrade's installer is fetched
    POP_XSTATUS_SET = 18,     // "xstatus_set "
    POP_XCONTACT_STATUS = 19, // "xcontact_status"
};
constexpr int kPopStateCount = 20;
