// The caret of a memo (see memocaret.h).
#include "platform/vcl/memocaret.h"

#include <algorithm>

#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/vcl/qtbridge_private.h"
#include "platform/vcl/stdctrls.h"

namespace {

// The characters of the text as the API counts them: UTF-8 sequences one, CR and LF one each.
int ApiCharacters(const AnsiString& text) {
    int count = 0;
    for (const char* p = text.c_str(); *p; ++p)
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++count;
    return count;
}

// The bytes of the text's first `characters` API characters.
AnsiString ApiPrefix(const AnsiString& text, int characters) {
    const char* start = text.c_str();
    const char* p = start;
    for (int seen = 0; *p && seen < characters; ++seen) {
        ++p;
        while (*p && (static_cast<unsigned char>(*p) & 0xC0) == 0x80)
            ++p;
    }
    return AnsiString(start, static_cast<int>(p - start));
}

} // namespace

bool MemoSetSelStart(TMemo* memo, int position) {
    auto* edit = memo ? qobject_cast<QPlainTextEdit*>(memo->Widget()) : nullptr;
    if (!edit) return false;
    QString before = qm::ToQString(ApiPrefix(memo->Text(), std::max(0, position)));
    before.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    before.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QTextCursor cursor = edit->textCursor();
    const int end = std::max(0, edit->document()->characterCount() - 1);
    cursor.setPosition(std::min(static_cast<int>(before.size()), end));
    edit->setTextCursor(cursor);
    return true;
}

int MemoSelStart(TMemo* memo) {
    auto* edit = memo ? qobject_cast<QPlainTextEdit*>(memo->Widget()) : nullptr;
    if (!edit) return 0;
    QString before = edit->toPlainText().left(edit->textCursor().position());
    before.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return ApiCharacters(qm::FromQString(before));
}
