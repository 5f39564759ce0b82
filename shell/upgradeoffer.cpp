// The upgrade offer (see upgradeoffer.h).
#include "shell/upgradeoffer.h"

#include "platform/rtl/clock.h"
#include "runtime/trace.h"
#include "runtime/version.h"
#include "shell/upgradewindow.h"

#include <cstring>
#include <ctime>

namespace {

// The decimal number at the start of text, as the run-time library reads one.
long ReadNumber(const char* text) {
    // Skips blanks, takes one optional sign and then digits, so " -12x" gives -12 and a text
    // without digits gives 0.
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long n = 0;
    // Stops once n has reached 100,000,000, so the largest result is 999,999,999, which fits a
    // 32-bit long; further digits are left unread.
    while (*text >= '0' && *text <= '9' && n < 100'000'000)
        n = n * 10 + (*text++ - '0');
    return negative ? -n : n;
}

const char* SuffixAfterMinor(const char* dot) {
    const char* p = dot + 1;
    while (*p >= '0' && *p <= '9')
        ++p;
    return p;
}

} // namespace

// One object for the whole process, made at the first call. Callers change it through the
// reference, so UpgradeOfferAt sees a change at once, before SavePreferences has stored it.
UpgradeSettings& UpgradePreferences() {
    static UpgradeSettings settings;
    return settings;
}

bool VersionCheck(const char* a, const char* b) {
    QM_TRACE();
    const char* a_dot = std::strchr(a, '.');
    const char* b_dot = std::strchr(b, '.');
    if (!a_dot) return false;
    if (!b_dot) return true;
    const long a_major = ReadNumber(a);
    const long b_major = ReadNumber(b);
    if (a_major != b_major) return a_major > b_major;
    const long a_minor = ReadNumber(a_dot + 1);
    const long b_minor = ReadNumber(b_dot + 1);
    // Numbers, not text, decide here: "1.10" is above "1.9".
    if (a_minor != b_minor) return a_minor > b_minor;
    const unsigned char* x = reinterpret_cast<const unsigned char*>(SuffixAfterMinor(a_dot));
    const unsigned char* y = reinterpret_cast<const unsigned char*>(SuffixAfterMinor(b_dot));
    // An empty suffix sorts first: "1.4" is not at least "1.4a". Equal texts give true, so a
    // caller that needs strictly newer must also ask with the arguments swapped.
    return std::strcmp(reinterpret_cast<const char*>(x), reinterpret_cast<const char*>(y)) >= 0;
}

bool VersionCheckAskUpgradeFrom(AnsiString offered, AnsiString declined, AnsiString running) {
    QM_TRACE();
    if (offered.IsEmpty()) return false;
    // VersionCheck is true for equal versions, so the running and the declined text have to be
    // ruled out before it is asked.
    if (offered == running) return false;
    if (offered == declined) return false;
    if (!declined.IsEmpty() && !VersionCheck(offered.c_str(), declined.c_str())) return false;
    return VersionCheck(offered.c_str(), running.c_str());
}

bool VersionCheckAskUpgrade(AnsiString offered, AnsiString declined) {
    return VersionCheckAskUpgradeFrom(offered, declined, ProgramVersion());
}

int UpgradeOfferAt(const UpgradeSettings& s, long long now, AnsiString running) {
    QM_TRACE();
    if (s.upgrade_dont_notify_before > 0 && now < s.upgrade_dont_notify_before) return 0;
    // When both kinds are wanted and name the same version, the beta step is skipped and it is
    // offered as the release, so declining it is recorded in upgrade_notified_about.
    const bool same = s.notify_new_beta_versions && s.notify_new_versions &&
                      s.upgrade_latest_beta == s.upgrade_latest_release;
    if (s.notify_new_beta_versions && !same &&
        VersionCheckAskUpgradeFrom(s.upgrade_latest_beta, s.upgrade_notified_about_beta, running))
        return 2;
    if (s.notify_new_versions &&
        VersionCheckAskUpgradeFrom(s.upgrade_latest_release, s.upgrade_notified_about, running))
        return 1;
    return 0;
}

void QuillmateUpgradeAskCheck() {
    QM_TRACE();
    const int offer = UpgradeOfferAt(UpgradePreferences(), rtl_time(), ProgramVersion());
    if (offer) QuillmateUpgradeAsk(offer == 2);
}

void QuillmateUpgradeAsk(bool beta) {
    QM_TRACE();
    UpgradeWindowCreate()->UpgradeBegin(beta);
}
