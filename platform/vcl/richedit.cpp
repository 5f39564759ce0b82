// The rich edit over QTextEdit (see richedit.h).
#include "platform/vcl/richedit.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/vcl/qtbridge_private.h"
#include "platform/win/input.h"

namespace {

// The mark of linked characters (CFE_LINK), a property of our own in Qt's character format.
constexpr int kLinkProperty = QTextFormat::UserProperty + 1;

// The number of UTF-8 bytes of the code unit at i (a surrogate pair counts at its first unit).
int Utf8Bytes(const QString& text, qsizetype i) {
    // Summed over a whole text this gives its UTF-8 length: "a" adds 1, "é" 2, "€" 3, and a
    // surrogate pair 4 for its first unit and 0 for its second.
    const char16_t c = text[i].unicode();
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) return 4;
    if (QChar::isLowSurrogate(c) && i > 0 && text[i - 1].isHighSurrogate()) return 0;
    return 3;
}

// A byte position of the UTF-8 text as a position of Qt's text (a position inside a character
// moves to the character's end); positions beyond the end give the end.
int DocPosition(const QString& text, int byte) {
    // In "aéb", byte 1 gives position 1 and byte 3 gives position 2; byte 2 lies inside "é" and
    // also gives 2, since the loop stops at the first unit whose start is at or past the byte.
    if (byte <= 0) return 0;
    int bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (bytes >= byte) return static_cast<int>(i);
        bytes += Utf8Bytes(text, i);
    }
    return static_cast<int>(text.size());
}

// The way back from DocPosition: it adds up the bytes of the units before the position, so
// position 2 in "aéb" gives 3. A position beyond the end gives the length of the whole text.
int BytePosition(const QString& text, int position) {
    int bytes = 0;
    for (qsizetype i = 0; i < text.size() && i < position; ++i)
        bytes += Utf8Bytes(text, i);
    return bytes;
}

// The pairs must go first: were single carriage returns replaced before them, each "\r\n" would
// become two line feeds. "a\r\nb\rc" ends as "a\nb\nc".
QString WithLineFeeds(const AnsiString& text) {
    QString q = qm::ToQString(text);
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    q.replace(QChar('\r'), QChar('\n'));
    return q;
}

// Qt's selected text holds U+2029 where a paragraph ends.
QString PlainSelection(const QTextCursor& cursor) {
    QString text = cursor.selectedText();
    // U+2029 takes three bytes in UTF-8 and a line feed one, so without this the text and its
    // length would not fit the byte positions counted elsewhere.
    text.replace(QChar(0x2029), QChar('\n'));
    return text;
}

// A COLORREF holds red in its lowest byte, unlike Qt's own packed colors: 0x00FF8000 is red 0,
// green 128, blue 255.
QColor FromColorRef(COLORREF c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// The alpha of the color is dropped.
COLORREF ToColorRef(const QColor& c) {
    return static_cast<COLORREF>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

// The properties that the record's mask names, as a format to merge.
QTextCharFormat FormatOfRecord(const CHARFORMAT2A& r, bool two) {
    // A property that the mask leaves out is never set here, so merging the result keeps whatever
    // the text already has for it. A property that is in the mask but not in the effects is set to
    // off, which is how a style gets removed.
    QTextCharFormat f;
    const DWORD m = r.dwMask;
    const DWORD e = r.dwEffects;
    if (m & CFM_BOLD) f.setFontWeight(e & CFE_BOLD ? QFont::Bold : QFont::Normal);
    if (m & CFM_ITALIC) f.setFontItalic((e & CFE_ITALIC) != 0);
    if (m & CFM_UNDERLINE) f.setFontUnderline((e & CFE_UNDERLINE) != 0);
    if (m & CFM_STRIKEOUT) f.setFontStrikeOut((e & CFE_STRIKEOUT) != 0);
    if (m & CFM_LINK) f.setProperty(kLinkProperty, (e & CFE_LINK) != 0);
    // One mask value stands for both bits, subscript and superscript; with both effects set,
    // subscript wins. With neither, the text goes back to the normal line.
    if (m & CFM_SUBSCRIPT)
        f.setVerticalAlignment(e & CFE_SUBSCRIPT     ? QTextCharFormat::AlignSubScript
                               : e & CFE_SUPERSCRIPT ? QTextCharFormat::AlignSuperScript
                                                     : QTextCharFormat::AlignNormal);
    // An automatic color becomes an empty brush. It still counts as a set property, so the merge
    // replaces an earlier color, and RecordOfFormat reads it back as automatic.
    if (m & CFM_COLOR)
        f.setForeground(e & CFE_AUTOCOLOR ? QBrush() : QBrush(FromColorRef(r.crTextColor)));
    // Only the longer record carries a back color; in a short one the field is just the zero
    // filling of the caller's copy.
    if (two && (m & CFM_BACKCOLOR))
        f.setBackground(e & CFE_AUTOBACKCOLOR ? QBrush() : QBrush(FromColorRef(r.crBackColor)));
    if (m & CFM_FACE) {
        // One byte more than the field, so that a name filling all 32 bytes still ends in a zero.
        char face[33] = {};
        std::memcpy(face, r.szFaceName, 32);
        f.setFontFamilies(QStringList{QString::fromUtf8(face)});
    }
    // The height is in twentieths of a point: 240 gives 12 points. Zero or less leaves the size
    // alone.
    if ((m & CFM_SIZE) && r.yHeight > 0) f.setFontPointSize(r.yHeight / 20.0);
    return f;
}

// Reads one format into the record: every property, mask full.
void RecordOfFormat(const QTextCharFormat& f, const QFont& base, CHARFORMAT2A& r) {
    // The caller sets cbSize itself, as it is not touched here. Color fields are written only when
    // the color is not automatic.
    r.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_LINK | CFM_SUBSCRIPT |
               CFM_COLOR | CFM_BACKCOLOR | CFM_FACE | CFM_SIZE;
    DWORD e = 0;
    // Weights below Bold, such as DemiBold, read as not bold.
    if (f.fontWeight() >= QFont::Bold) e |= CFE_BOLD;
    if (f.fontItalic()) e |= CFE_ITALIC;
    if (f.fontUnderline()) e |= CFE_UNDERLINE;
    if (f.fontStrikeOut()) e |= CFE_STRIKEOUT;
    if (f.boolProperty(kLinkProperty)) e |= CFE_LINK;
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) e |= CFE_SUBSCRIPT;
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) e |= CFE_SUPERSCRIPT;
    if (f.foreground().style() == Qt::NoBrush)
        e |= CFE_AUTOCOLOR;
    else
        r.crTextColor = ToColorRef(f.foreground().color());
    if (f.background().style() == Qt::NoBrush)
        e |= CFE_AUTOBACKCOLOR;
    else
        r.crBackColor = ToColorRef(f.background().color());
    r.dwEffects = e;
    const QStringList families = f.fontFamilies().toStringList();
    // What the format leaves unset, here the family and below the size, comes from the base font,
    // so the record describes the text as it is shown.
    const QByteArray face = (families.isEmpty() ? base.family() : families.first()).toUtf8();
    std::memset(r.szFaceName, 0, sizeof r.szFaceName);
    // At most 31 bytes go into the cleared field, which keeps its last byte zero.
    std::memcpy(r.szFaceName, face.constData(), std::min<size_t>(face.size(), 31));
    // A point size that was never set reads as 0. The added half rounds to the nearest twentieth:
    // 10.33 points are 206.6 and give 207.
    const double points = f.fontPointSize() > 0 ? f.fontPointSize() : base.pointSizeF();
    r.yHeight = static_cast<LONG>(points * 20 + 0.5);
}

// The mask bits whose property differs between two formats.
DWORD Differences(const CHARFORMAT2A& a, const CHARFORMAT2A& b) {
    DWORD d = 0;
    // For the five properties in the loop the mask bit and the effect bit have the same value, so
    // the bits left by the exclusive or can serve directly as mask bits.
    const DWORD e = a.dwEffects ^ b.dwEffects;
    for (DWORD bit : {CFM_BOLD, CFM_ITALIC, CFM_UNDERLINE, CFM_STRIKEOUT, CFM_LINK})
        if (e & bit) d |= bit;
    // The mask covers both script bits, so a change in either one counts.
    if (e & CFM_SUBSCRIPT) d |= CFM_SUBSCRIPT;
    // The color values count only when neither side is automatic: a difference in that flag is
    // caught first, and if both are automatic the fields hold nothing of meaning.
    if ((e & CFE_AUTOCOLOR) || (!(a.dwEffects & CFE_AUTOCOLOR) && a.crTextColor != b.crTextColor))
        d |= CFM_COLOR;
    if ((e & CFE_AUTOBACKCOLOR) ||
        (!(a.dwEffects & CFE_AUTOBACKCOLOR) && a.crBackColor != b.crBackColor))
        d |= CFM_BACKCOLOR;
    if (std::strncmp(a.szFaceName, b.szFaceName, 32) != 0) d |= CFM_FACE;
    if (a.yHeight != b.yHeight) d |= CFM_SIZE;
    return d;
}

bool StartsAddress(const QString& text, qsizetype i) {
    static const char* const kPrefixes[] = {
        "http://", "https://", "ftp://", "mailto:", "file:", "www.", "ftp."};
    for (const char* p : kPrefixes) {
        const QString prefix = QString::fromLatin1(p);
        if (text.mid(i, prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0 &&
            i + prefix.size() < text.size() && !text[i + prefix.size()].isSpace())
            return true;
    }
    return false;
}

// The detected addresses of the text as ranges of Qt positions.
std::vector<std::pair<int, int>> DetectAddresses(const QString& text) {
    std::vector<std::pair<int, int>> found;
    qsizetype i = 0;
    while (i < text.size()) {
        if ((i == 0 || text[i - 1].isSpace()) && StartsAddress(text, i)) {
            qsizetype end = i;
            while (end < text.size() && !text[end].isSpace())
                ++end;
            found.emplace_back(static_cast<int>(i), static_cast<int>(end));
            i = end;
        } else {
            ++i;
        }
    }
    return found;
}

} // namespace

// What exists only while there is a widget: CreateWidget makes it and SaveFromWidget drops it, so
// a null rich_ means "no window" throughout. The event mask, the address detection and the default
// format therefore start afresh with each new widget.
struct TRichEdit::Window {
    QTextEdit* edit = nullptr;
    DWORD event_mask = ENM_NONE;
    bool auto_url = false;
    QTextCharFormat default_format;
    // The text at the last DocumentChanged, by which a real edit is told from a mere change of
    // format.
    QString last_text;
    // The height last asked for; -1 matches no real height, so the next measurement is reported.
    int last_height = -1;
    // Half-open ranges in Qt positions, not bytes, valid for the text at the last DocumentChanged.
    std::vector<std::pair<int, int>> addresses;
};

TRichEdit::TRichEdit(TComponent* owner)
    : TCustomEdit(owner), sel_attributes_(this, TTextAttributes::atSelected),
      def_attributes_(this, TTextAttributes::atDefaultText), paragraph_(this) {
    width_ = 185;
    height_ = 89;
    scroll_bars_ = ssNone;
}

TRichEdit::~TRichEdit() = default;

QWidget* TRichEdit::CreateWidget(QWidget* parent_widget) {
    auto* edit = new QTextEdit(parent_widget);
    // Pasted text comes in without its own formatting.
    edit->setAcceptRichText(false);
    rich_ = std::make_unique<Window>();
    rich_->edit = edit;
    // Both connections can outlive rich_, because SaveFromWidget drops it while the widget may
    // still send signals; that is why the two handlers test it first.
    QObject::connect(edit, &QTextEdit::textChanged, [this] { DocumentChanged(); });
    QObject::connect(edit->document()->documentLayout(),
                     &QAbstractTextDocumentLayout::documentSizeChanged,
                     [this](const QSizeF&) { HeightMayHaveChanged(); });
    return edit;
}

// The text goes in last, so that it is laid out under the wrap mode, scroll bars and alignment set
// before it.
void TRichEdit::ApplyToWidget() {
    TCustomEdit::ApplyToWidget();
    QTextEdit* edit = rich_->edit;
    edit->setReadOnly(read_only_);
    edit->setLineWrapMode(word_wrap_ ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    // A bar that is not asked for stays off; for one that is, HideScrollBars decides whether it
    // shows only when needed or all the time.
    auto policy = [this](bool on) {
        return !on ? Qt::ScrollBarAlwaysOff
                   : (HideScrollBars ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn);
    };
    edit->setVerticalScrollBarPolicy(policy(scroll_bars_ == ssVertical || scroll_bars_ == ssBoth));
    edit->setHorizontalScrollBarPolicy(
        policy(scroll_bars_ == ssHorizontal || scroll_bars_ == ssBoth));
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, qm::ToQColor(Color()));
    edit->setPalette(palette);
    ApplyLook();
    PushText();
}

void TRichEdit::ApplyLook() {
    if (!rich_) return;
    QTextEdit* edit = rich_->edit;
    edit->setFrameShape(border_style_ == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
    // The option also holds the tab stops set by EM_SETPARAFORMAT, so the present one is changed
    // rather than a new one built.
    QTextOption option = edit->document()->defaultTextOption();
    option.setAlignment(alignment_ == taCenter         ? Qt::AlignHCenter
                        : alignment_ == taRightJustify ? Qt::AlignRight
                                                       : Qt::AlignLeft);
    edit->document()->setDefaultTextOption(option);
}

void TRichEdit::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    ApplyLook();
}

void TRichEdit::SetBorderStyle(TFormBorderStyle style) {
    border_style_ = style;
    ApplyLook();
}

// The saved text has bare line feeds; GetText and PushText both normalize line ends, so either
// form may stand in text_.
void TRichEdit::SaveFromWidget() {
    if (rich_) text_ = qm::FromQString(rich_->edit->toPlainText());
    rich_.reset();
}

AnsiString TRichEdit::GetText() const {
    // Line ends are brought to bare line feeds before they are widened; otherwise a stored "\r\n"
    // would come out as "\r\r\n".
    QString text = rich_ ? rich_->edit->toPlainText() : WithLineFeeds(text_);
    text.replace(QChar('\n'), QStringLiteral("\r\n"));
    return qm::FromQString(text);
}

// PushText keeps DocumentChanged from reporting, so a text set by the program gives exactly one
// Change from here, even when it equals the old text.
void TRichEdit::TextChanged() {
    PushText();
    Change();
}

void TRichEdit::PushText() {
    if (rich_) {
        QTextEdit* edit = rich_->edit;
        // While this is on, the signals raised by the steps below still record the new text in
        // last_text but send no Change.
        setting_text_ = true;
        const bool undo = edit->document()->isUndoRedoEnabled();
        // Turning undo off empties Qt's undo stack, so the user cannot step back to before a text
        // set by the program. The former setting returns afterwards, as EM_SETUNDOLIMIT may have
        // turned undo off for good.
        edit->document()->setUndoRedoEnabled(false);
        edit->setPlainText(WithLineFeeds(text_));
        QTextCursor all(edit->document());
        all.select(QTextCursor::Document);
        all.setCharFormat(rich_->default_format);
        // An empty document has no characters to carry the format, so it is also set for what is
        // typed next.
        edit->setCurrentCharFormat(rich_->default_format);
        edit->document()->setUndoRedoEnabled(undo);
        setting_text_ = false;
        DocumentChanged();
    }
}

// Runs on every textChanged, which Qt also sends for changes of format. It renews the address
// marks, then the height, and sends Change only if the characters differ.
void TRichEdit::DocumentChanged() {
    if (!rich_) return;
    const QString text = rich_->edit->toPlainText();
    if (rich_->auto_url) {
        rich_->addresses = DetectAddresses(text);
        // Extra selections are only painted over the text. The document and its formats stay as
        // they are, so marking raises no further textChanged and EM_GETCHARFORMAT does not see the
        // blue underline.
        QList<QTextEdit::ExtraSelection> marks;
        for (const auto& [from, to] : rich_->addresses) {
            QTextEdit::ExtraSelection mark;
            mark.cursor = QTextCursor(rich_->edit->document());
            mark.cursor.setPosition(from);
            mark.cursor.setPosition(to, QTextCursor::KeepAnchor);
            mark.format.setFontUnderline(true);
            mark.format.setForeground(QColor(0, 0, 255));
            marks.push_back(mark);
        }
        rich_->edit->setExtraSelections(marks);
    }
    // Asking the document's size lays it out now (Qt's layout otherwise reports later).
    HeightMayHaveChanged();
    // The resize handler called just before may have taken the window away, hence the second test
    // of rich_.
    if (!rich_ || text == rich_->last_text) return;
    // Stored before Change is sent, so that a signal arriving from within the handler for the same
    // text is not reported again.
    rich_->last_text = text;
    if (!setting_text_) qm::DispatchFrom(this, [this] { Change(); });
}

void TRichEdit::HeightMayHaveChanged() {
    if (!rich_ || !(rich_->event_mask & ENM_REQUESTRESIZE)) return;
    QTextEdit* edit = rich_->edit;
    // The document's height is rounded and the frame added above and below: 50.3 with a frame of 1
    // gives 52.
    const int height =
        static_cast<int>(edit->document()->size().height() + 0.5) + 2 * edit->frameWidth();
    if (height == rich_->last_height) return;
    // Stored before the handler runs: if it resizes the control and the layout reports the same
    // height again, the test above ends the round.
    rich_->last_height = height;
    qm::DispatchFrom(this, [this, height] {
        REQRESIZE request{};
        // Only the height is a request; the width is the control's present one.
        request.rc = RECT{0, 0, width_, height};
        Notify(EN_REQUESTRESIZE, request.nmhdr);
    });
}

// The header is the first member of a larger record, and the handler gets at the rest through its
// address. The record must therefore live until Perform returns, and the handler's answer is the
// result.
LRESULT TRichEdit::Notify(UINT code, NMHDR& header) {
    header.hwndFrom = Handle();
    header.idFrom = 0;
    header.code = code;
    return Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
}

// Returns true when the message must go no further, either because a handler consumed it or
// because the window is gone; the caller may not touch the widget then. The general filter is
// asked before the link notification.
bool TRichEdit::MouseFilter(TMessage& message) {
    if (rich_->event_mask & ENM_MOUSEEVENTS) {
        MSGFILTER filter{};
        filter.msg = message.Msg;
        filter.wParam = message.WParam;
        filter.lParam = message.LParam;
        if (Notify(EN_MSGFILTER, filter.nmhdr) != 0) return true;
        if (!rich_) return true; // the handler took the window away
    }
    if (rich_->auto_url && (rich_->event_mask & ENM_LINK)) {
        QTextEdit* edit = rich_->edit;
        // The message counts from the control's corner and Qt from the viewport's, so the frame is
        // taken off: with a frame of 1, (11, 6) becomes (10, 5).
        const QPoint at = QPoint(GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)) -
                          edit->viewport()->geometry().topLeft();
        const int position = edit->cursorForPosition(at).position();
        const QString text = edit->toPlainText();
        for (const auto& [from, to] : rich_->addresses) {
            if (position < from || position >= to) continue;
            ENLINK link{};
            link.msg = message.Msg;
            link.wParam = message.WParam;
            link.lParam = message.LParam;
            link.chrg = CHARRANGE{BytePosition(text, from), BytePosition(text, to)};
            if (Notify(EN_LINK, link.nmhdr) != 0) return true;
            // Leaving the loop at once is needed, not just quicker: the handler may have changed
            // the text and with it the list being walked. No other range could match anyway.
            break;
        }
    }
    return !rich_;
}

// Carries out the rich edit messages on the QTextEdit. Positions in messages are UTF-8 bytes and
// are converted on the way in and out. A case that returns is finished, while one that breaks goes
// on to the inherited handler, as does every message when there is no window.
void TRichEdit::DefaultHandler(TMessage& message) {
    if (!rich_) {
        TCustomEdit::DefaultHandler(message);
        return;
    }
    QTextEdit* edit = rich_->edit;
    QTextDocument* document = edit->document();
    auto text = [edit] { return edit->toPlainText(); };
    auto select = [edit, &text](int from, int to) {
        const QString t = text();
        QTextCursor cursor(edit->document());
        // A negative start drops the selection and leaves the caret in place; a negative end means
        // the end of the text, so 0 and -1 select everything.
        if (from < 0) {
            cursor = edit->textCursor();
            cursor.clearSelection();
        } else {
            const int end = to < 0 ? static_cast<int>(t.size()) : DocPosition(t, to);
            cursor.setPosition(DocPosition(t, from));
            cursor.setPosition(end, QTextCursor::KeepAnchor);
        }
        edit->setTextCursor(cursor);
    };
    auto selection = [edit, &text](int& from, int& to) {
        const QString t = text();
        const QTextCursor cursor = edit->textCursor();
        // The smaller position comes first, whichever way the user dragged.
        from = BytePosition(t, cursor.selectionStart());
        to = BytePosition(t, cursor.selectionEnd());
    };
    message.Result = 0;
    switch (message.Msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        if (MouseFilter(message)) return;
        // The viewport shows the control's cursor (set by a mouse-move handler); the default
        // cursor of a text is the text cursor.
        edit->viewport()->setCursor(Cursor() == crDefault
                                        ? Qt::IBeamCursor
                                        : static_cast<Qt::CursorShape>(qm::ToQtCursor(Cursor())));
        break;
    case WM_KEYDOWN:
        // Only the bare key toggles overwriting; with Shift, Ctrl or Alt it is left for other uses
        // such as paste and copy.
        if (message.WParam == VK_INSERT && (KeyboardShiftState() & (ssShift | ssCtrl | ssAlt)) == 0)
            edit->setOverwriteMode(!edit->overwriteMode());
        break;
    case EM_GETSEL: {
        int from = 0, to = 0;
        selection(from, to);
        if (auto* p = reinterpret_cast<DWORD*>(message.WParam)) *p = static_cast<DWORD>(from);
        if (auto* p = reinterpret_cast<DWORD*>(message.LParam)) *p = static_cast<DWORD>(to);
        // The result has only 16 bits for each position, so 70000 shows as 4464; the two pointers,
        // either of which may be null, receive the full values.
        message.Result = MAKELPARAM(from, to);
        return;
    }
    case EM_SETSEL:
        select(static_cast<int>(message.WParam), static_cast<int>(message.LParam));
        return;
    case EM_EXGETSEL: {
        int from = 0, to = 0;
        selection(from, to);
        if (auto* range = reinterpret_cast<CHARRANGE*>(message.LParam)) *range = {from, to};
        return;
    }
    case EM_EXSETSEL: {
        auto* range = reinterpret_cast<CHARRANGE*>(message.LParam);
        if (!range) return;
        select(range->cpMin, range->cpMax);
        // Read back rather than echoed, so the result is the real end: -1 on the text "abc"
        // returns 3.
        int from = 0, to = 0;
        selection(from, to);
        message.Result = to;
        return;
    }
    case EM_REPLACESEL: {
        auto* replacement = reinterpret_cast<const char*>(message.LParam);
        // Replaces the selection or inserts at the caret; a null pointer just deletes what is
        // selected.
        edit->textCursor().insertText(WithLineFeeds(replacement ? replacement : ""));
        return;
    }
    case EM_GETSELTEXT: {
        const QByteArray bytes = PlainSelection(edit->textCursor()).toUtf8();
        // The message brings no buffer size, so the caller must provide room for the selection's
        // UTF-8 bytes and the closing zero. With a null pointer only the length is returned.
        if (auto* buffer = reinterpret_cast<char*>(message.LParam)) {
            std::memcpy(buffer, bytes.constData(), static_cast<size_t>(bytes.size()));
            buffer[bytes.size()] = '\0';
        }
        message.Result = bytes.size();
        return;
    }
    case EM_SETCHARFORMAT: {
        auto* record = reinterpret_cast<const CHARFORMATA*>(message.LParam);
        if (!record ||
            (record->cbSize != sizeof(CHARFORMATA) && record->cbSize != sizeof(CHARFORMAT2A)))
            return;
        CHARFORMAT2A full{};
        // Only as many bytes as the caller's record has are read; the rest stays zero.
        std::memcpy(&full, record, record->cbSize);
        const QTextCharFormat format = FormatOfRecord(full, record->cbSize == sizeof full);
        if (message.WParam & SCF_ALL) {
            QTextCursor all(document);
            all.select(QTextCursor::Document);
            all.mergeCharFormat(format);
        } else if (message.WParam & SCF_SELECTION) {
            // With nothing selected the format applies to what is typed next at the caret.
            QTextCursor cursor = edit->textCursor();
            if (cursor.hasSelection())
                cursor.mergeCharFormat(format);
            else
                edit->mergeCurrentCharFormat(format);
        } else {
            // SCF_DEFAULT is zero and so has no bit to test, which is why it ends up here. Besides
            // changing the present text, the format is remembered, and PushText gives it to later
            // texts.
            rich_->default_format.merge(format);
            QTextCursor all(document);
            all.select(QTextCursor::Document);
            all.mergeCharFormat(format);
        }
        message.Result = 1;
        return;
    }
    case EM_GETCHARFORMAT: {
        auto* record = reinterpret_cast<CHARFORMATA*>(message.LParam);
        if (!record ||
            (record->cbSize != sizeof(CHARFORMATA) && record->cbSize != sizeof(CHARFORMAT2A)))
            return;
        CHARFORMAT2A full{};
        full.cbSize = record->cbSize;
        const QFont base = edit->document()->defaultFont();
        if (!(message.WParam & SCF_SELECTION)) {
            RecordOfFormat(rich_->default_format, base, full);
        } else {
            const QTextCursor cursor = edit->textCursor();
            if (!cursor.hasSelection()) {
                RecordOfFormat(cursor.charFormat(), base, full);
            } else {
                // The mask keeps only what every character of the selection shares (the
                // line breaks between blocks carry no format of their own here).
                DWORD mixed = 0;
                bool first = true;
                const int from = cursor.selectionStart();
                const int to = cursor.selectionEnd();
                for (QTextBlock block = document->findBlock(from);
                     block.isValid() && block.position() < to; block = block.next())
                    for (auto it = block.begin(); !it.atEnd(); ++it) {
                        const QTextFragment fragment = it.fragment();
                        // Both ranges are half-open: for a selection from 3 to 7, a fragment
                        // ending at 3 or starting at 7 has no part in it.
                        if (fragment.position() + fragment.length() <= from ||
                            fragment.position() >= to)
                            continue;
                        CHARFORMAT2A one{};
                        RecordOfFormat(fragment.charFormat(), base, one);
                        if (first)
                            full = one;
                        else
                            mixed |= Differences(full, one);
                        first = false;
                    }
                // A selection made up only of line breaks has no fragments and takes the format at
                // the caret.
                if (first) RecordOfFormat(cursor.charFormat(), base, full);
                // Copying the first fragment's record overwrote the size, which the copy back to
                // the caller's record relies on.
                full.cbSize = record->cbSize;
                // Only the mask tells of a mixture; the values remain those of the first fragment.
                // For bold "ab" followed by plain "cd", CFM_BOLD goes from the mask while CFE_BOLD
                // stays in the effects.
                full.dwMask &= ~mixed;
            }
        }
        std::memcpy(record, &full, record->cbSize);
        message.Result = static_cast<LRESULT>(full.dwMask);
        return;
    }
    case EM_CHARFROMPOS: {
        auto* point = reinterpret_cast<const POINTL*>(message.LParam);
        if (!point) return;
        const QPoint at = QPoint(point->x, point->y) - edit->viewport()->geometry().topLeft();
        message.Result = BytePosition(text(), edit->cursorForPosition(at).position());
        return;
    }
    case EM_POSFROMCHAR: {
        const QString t = text();
        QTextCursor cursor(document);
        cursor.setPosition(DocPosition(t, static_cast<int>(message.WParam)));
        const QPoint at =
            edit->cursorRect(cursor).topLeft() + edit->viewport()->geometry().topLeft();
        // Each coordinate keeps its low 16 bits, so a place scrolled out above stays readable as a
        // signed half: -5 becomes 0xFFFB.
        message.Result =
            static_cast<LRESULT>(static_cast<DWORD>((at.x() & 0xFFFF) | ((at.y() & 0xFFFF) << 16)));
        return;
    }
    case EM_LINEINDEX: {
        const QString t = text();
        const int wanted = static_cast<int>(message.WParam);
        // -1 asks for the caret's line. Lines are those on the screen, so a wrapped paragraph has
        // several, and textStart counts from the start of its block.
        if (wanted == -1) {
            const QTextCursor cursor = edit->textCursor();
            const QTextBlock block = cursor.block();
            int start = block.position();
            if (QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0)
                start += layout->lineForTextPosition(cursor.positionInBlock()).textStart();
            message.Result = BytePosition(t, start);
            return;
        }
        int line = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            const int lines = block.layout() ? std::max(1, block.layout()->lineCount()) : 1;
            if (wanted < line + lines) {
                int start = block.position();
                if (block.layout() && block.layout()->lineCount() > wanted - line)
                    start += block.layout()->lineAt(wanted - line).textStart();
                message.Result = BytePosition(t, start);
                return;
            }
            line += lines;
        }
        // There are fewer lines than asked for.
        message.Result = -1;
        return;
    }
    case EM_SCROLL: {
        QScrollBar* bar = edit->verticalScrollBar();
        // In the order of SB_LINEUP, SB_LINEDOWN, SB_PAGEUP and SB_PAGEDOWN, whose values 0 to 3
        // are the index; larger codes scroll nothing.
        const QAbstractSlider::SliderAction actions[] = {
            QAbstractSlider::SliderSingleStepSub, QAbstractSlider::SliderSingleStepAdd,
            QAbstractSlider::SliderPageStepSub, QAbstractSlider::SliderPageStepAdd};
        if (message.WParam <= SB_PAGEDOWN) bar->triggerAction(actions[message.WParam]);
        message.Result = 1;
        return;
    }
    case EM_SCROLLCARET:
        edit->ensureCursorVisible();
        return;
    case EM_GETEVENTMASK:
        message.Result = static_cast<LRESULT>(rich_->event_mask);
        return;
    case EM_SETEVENTMASK:
        // The old mask is returned, so that a caller can put it back later.
        message.Result = static_cast<LRESULT>(rich_->event_mask);
        rich_->event_mask = static_cast<DWORD>(message.LParam);
        // Forgetting the height lets a newly set ENM_REQUESTRESIZE report even when the size has
        // stayed the same.
        rich_->last_height = -1;
        return;
    case EM_REQUESTRESIZE:
        rich_->last_height = -1;
        HeightMayHaveChanged();
        return;
    case EM_AUTOURLDETECT:
        rich_->auto_url = message.WParam != 0;
        // DocumentChanged leaves the marks alone while detection is off, so the old ones must be
        // removed here.
        if (!rich_->auto_url) {
            rich_->addresses.clear();
            edit->setExtraSelections({});
        }
        DocumentChanged();
        return;
    case EM_SETUNDOLIMIT:
        // The limit only switches undo on or off; 0 also discards the steps kept so far.
        document->setUndoRedoEnabled(message.WParam > 0);
        message.Result = static_cast<LRESULT>(message.WParam);
        return;
    case EM_CANUNDO:
        message.Result = document->isUndoAvailable() ? 1 : 0;
        return;
    case EM_UNDO:
        // Read before the undo, which may use up the last step.
        message.Result = document->isUndoAvailable() ? 1 : 0;
        edit->undo();
        return;
    case EM_SETTEXTMODE:
        message.Result = document->isEmpty() && (message.WParam == TM_SINGLELEVELUNDO ||
                                                 message.WParam == TM_MULTILEVELUNDO)
                             ? 0
                             : 1;
        return;
    case EM_SETPARAFORMAT: {
        auto* record = reinterpret_cast<const PARAFORMAT2*>(message.LParam);
        if (!record || record->cbSize != sizeof(PARAFORMAT2)) return;
        if (record->dwMask & PFM_TABSTOPS) {
            QList<QTextOption::Tab> tabs;
            const int count = std::clamp<int>(record->cTabCount, 0, MAX_TAB_STOPS);
            // Only the low 24 bits of an entry are the position: 720 twips divided by 15 give 48
            // pixels.
            for (int i = 0; i < count; ++i) // twips at 96 pixels per inch
                tabs.push_back(QTextOption::Tab((record->rgxTabs[i] & 0x00FFFFFF) / 15.0,
                                                QTextOption::LeftTab));
            // Starts from the present option to keep the alignment that ApplyLook put there; the
            // tabs are replaced as a whole.
            QTextOption option = document->defaultTextOption();
            option.setTabs(tabs);
            document->setDefaultTextOption(option);
        }
        message.Result = 1;
        return;
    }
    case EM_SETREADONLY:
        SetReadOnly(message.WParam != 0);
        edit->setReadOnly(read_only_);
        message.Result = 1;
        return;
    default:
        break;
    }
    TCustomEdit::DefaultHandler(message);
}

void TRichEdit::SetScrollBars(TScrollStyle s) {
    scroll_bars_ = s;
    if (rich_) ApplyToWidget();
}

void TRichEdit::SetWordWrap(bool on) {
    word_wrap_ = on;
    if (rich_) rich_->edit->setLineWrapMode(on ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

// Counts UTF-8 bytes with a line break as one, whereas GetText writes it as two. In "a\r\nb" the
// "b" is at 2 here but at 3 in the string from GetText, so the position is no direct index into
// it.
int TRichEdit::SelStart() {
    DWORD from = 0;
    Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&from), 0);
    return static_cast<int>(from);
}

int TRichEdit::SelLength() {
    DWORD from = 0, to = 0;
    Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    return static_cast<int>(to - from);
}

AnsiString TRichEdit::SelText() {
    return rich_ ? qm::FromQString(PlainSelection(rich_->edit->textCursor())) : AnsiString();
}

void TRichEdit::SelectAll() {
    if (rich_) rich_->edit->selectAll();
}

void TRichEdit::ClearSelection() {
    // Edits through a cursor pass by the widget's read-only state, so it must be tested here.
    if (rich_ && !read_only_) rich_->edit->textCursor().removeSelectedText();
}

void TRichEdit::CopyToClipboard() {
    if (rich_) rich_->edit->copy();
}

void TRichEdit::CutToClipboard() {
    if (rich_ && !read_only_) rich_->edit->cut();
}

void TRichEdit::PasteFromClipboard() {
    if (rich_ && !read_only_) rich_->edit->paste();
}

bool TRichEdit::OverwriteMode() const {
    return rich_ && rich_->edit->overwriteMode();
}

// --- attributes ---------------------------------------------------------------------------

TTextAttributes::TTextAttributes(TRichEdit* rich_edit, TAttributeType type)
    : rich_edit_(rich_edit), type_(type) {}

// The short size makes the messages read and write only the first part of the structure, which is
// laid out like CHARFORMATA; the back color is thus never carried.
void TTextAttributes::InitFormat(CHARFORMAT2A& format) {
    format = CHARFORMAT2A{};
    format.cbSize = sizeof(CHARFORMATA);
}

// Handle creates the window if need be. Where that is not possible the format stays zeroed, so
// Color gives black, Size 0 and Name an empty string, and SetAttributes likewise does nothing.
void TTextAttributes::GetAttributes(CHARFORMAT2A& format) {
    InitFormat(format);
    try {
        rich_edit_->Handle();
    } catch (const EInvalidOperation&) {
        return;
    }
    rich_edit_->Perform(EM_GETCHARFORMAT, type_ == atSelected ? SCF_SELECTION : SCF_DEFAULT,
                        reinterpret_cast<LPARAM>(&format));
}

void TTextAttributes::SetAttributes(CHARFORMAT2A& format) {
    try {
        rich_edit_->Handle();
    } catch (const EInvalidOperation&) {
        return;
    }
    rich_edit_->Perform(EM_SETCHARFORMAT, type_ == atSelected ? SCF_SELECTION : SCF_DEFAULT,
                        reinterpret_cast<LPARAM>(&format));
}

TColor TTextAttributes::Color() {
    CHARFORMAT2A f;
    GetAttributes(f);
    // The automatic color and clWindowText stand for each other, here and in SetColor, so a color
    // read and set again stays automatic.
    return f.dwEffects & CFE_AUTOCOLOR ? clWindowText : static_cast<TColor>(f.crTextColor);
}

void TTextAttributes::SetColor(TColor color) {
    CHARFORMAT2A f;
    InitFormat(f);
    f.dwMask = CFM_COLOR;
    if (color == clWindowText)
        f.dwEffects = CFE_AUTOCOLOR;
    else
        f.crTextColor = static_cast<COLORREF>(ColorToRGB(color));
    SetAttributes(f);
}

TFontStyles TTextAttributes::Style() {
    CHARFORMAT2A f;
    GetAttributes(f);
    TFontStyles s;
    if (f.dwEffects & CFE_BOLD) s << fsBold;
    if (f.dwEffects & CFE_ITALIC) s << fsItalic;
    if (f.dwEffects & CFE_UNDERLINE) s << fsUnderline;
    if (f.dwEffects & CFE_STRIKEOUT) s << fsStrikeOut;
    return s;
}

void TTextAttributes::SetStyle(TFontStyles style) {
    CHARFORMAT2A f;
    InitFormat(f);
    // All four bits are in the mask, so a style missing from the set is switched off; the link
    // mark and the script position are left alone.
    f.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
    if (style.Contains(fsBold)) f.dwEffects |= CFE_BOLD;
    if (style.Contains(fsItalic)) f.dwEffects |= CFE_ITALIC;
    if (style.Contains(fsUnderline)) f.dwEffects |= CFE_UNDERLINE;
    if (style.Contains(fsStrikeOut)) f.dwEffects |= CFE_STRIKEOUT;
    SetAttributes(f);
}

AnsiString TTextAttributes::Name() {
    CHARFORMAT2A f;
    GetAttributes(f);
    char face[33] = {};
    std::memcpy(face, f.szFaceName, 32);
    return face;
}

void TTextAttributes::SetName(const AnsiString& name) {
    CHARFORMAT2A f;
    InitFormat(f);
    f.dwMask = CFM_FACE;
    // The record was cleared, so after at most 31 bytes the name still ends in a zero.
    std::strncpy(f.szFaceName, name.c_str(), 31);
    SetAttributes(f);
}

int TTextAttributes::Size() {
    CHARFORMAT2A f;
    GetAttributes(f);
    // Drops fractions of a point: 8.25 points are 165 and give 8.
    return f.yHeight / 20;
}

void TTextAttributes::SetSize(int points) {
    CHARFORMAT2A f;
    InitFormat(f);
    f.dwMask = CFM_SIZE;
    // A size of zero or less has no effect, because FormatOfRecord skips such heights.
    f.yHeight = points * 20;
    SetAttributes(f);
}

// Copies by way of messages, each setter being a merge of its own. The size passes through whole
// points, so a fraction is lost; a source of another type, or null, goes to the inherited method.
void TTextAttributes::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TTextAttributes*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    SetColor(other->Color());
    SetStyle(other->Style());
    SetName(other->Name());
    SetSize(other->Size());
}
