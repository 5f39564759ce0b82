// Labels, edits, memos, buttons and combo boxes over Qt widgets (see stdctrls.h).
#include "platform/vcl/stdctrls.h"

#include <algorithm>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include "platform/vcl/combodraw_private.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/gdi.h"
#include "platform/vcl/qtbridge_private.h"

namespace {

// Keeps the state of labels, edits, memos, buttons and combo boxes in fields and mirrors it to a
// Qt widget when there is one. CreateWidget connects the signals, ApplyToWidget pushes all fields
// into a new widget, and the setters update a field and then the widget if it exists. User input
// goes the other way: a signal stores the new value, then runs the program's event through
// qm::DispatchFrom. Memos and combo boxes use a flag to stop a push from coming back as user
// input. Labels have no widget here and draw themselves.
TCustomForm* ParentForm(TControl* control) {
    for (TControl* c = control; c; c = c->Parent())
        if (auto* f = dynamic_cast<TCustomForm*>(c)) return f;
    return nullptr;
}

// Puts a carriage return before every line feed: "a\nb" becomes "a\r\nb". Working byte by byte is
// sound, because in UTF-8 a line feed byte is never part of a longer character.
AnsiString ToCrLf(const QString& text) {
    AnsiString out;
    for (const char c : text.toUtf8()) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

} // namespace

// --- TLabel -------------------------------------------------------------------------------

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
    width_ = 65;
    height_ = 13;
    SetParentColor(true);
}

// Turning it off keeps the present size, because AdjustSize then returns at once.
void TLabel::SetAutoSize(bool on) {
    auto_size_ = on;
    AdjustSize();
}

void TLabel::SetAlignment(TAlignment a) {
    alignment_ = a;
    Invalidate();
}

void TLabel::SetLayout(TTextLayout layout) {
    layout_ = layout;
    Invalidate();
}

void TLabel::SetWordWrap(bool on) {
    word_wrap_ = on;
    AdjustSize();
    Invalidate();
}

unsigned TLabel::TextFlags() const {
    // Ampersands are shown as they are. Left alignment needs no flag, since DT_LEFT is zero.
    unsigned flags = DT_EXPANDTABS | DT_NOPREFIX;
    if (word_wrap_) flags |= DT_WORDBREAK;
    if (alignment_ == taCenter) flags |= DT_CENTER;
    if (alignment_ == taRightJustify) flags |= DT_RIGHT;
    return flags;
}

void TLabel::AdjustSize() {
    // adjusting_ is set around the SetBounds calls below, so a call that comes back here from them
    // ends at once.
    if (!auto_size_ || adjusting_) return;
    TCanvas measure;
    measure.Font()->Assign(Font());
    AnsiString text = Caption();
    // An empty caption is one line high, as a label of one character.
    if (text.IsEmpty()) text = "W";
    // Wrapped text is measured at the present width, at least 1, and only its height is taken.
    // Unwrapped text starts from nothing and DT_CALCRECT widens the box to fit.
    RECT r{0, 0, word_wrap_ ? std::max(1, width_) : 0, 0};
    DrawText(measure.Handle(), text.c_str(), -1, &r, TextFlags() | DT_CALCRECT);
    adjusting_ = true;
    if (word_wrap_)
        SetBounds(left_, top_, width_, r.bottom - r.top);
    else
        SetBounds(left_, top_, Caption().IsEmpty() ? 0 : r.right - r.left, r.bottom - r.top);
    adjusting_ = false;
}

void TLabel::SetBounds(int left, int top, int width, int height) {
    // True for any change of width, narrower too. It is compared before the base call stores the
    // new width; wrapped text then breaks differently and needs a new height.
    const bool wider = width != width_;
    TGraphicControl::SetBounds(left, top, width, height);
    if (wider && word_wrap_) AdjustSize();
}

void TLabel::TextChanged() {
    AdjustSize();
    Invalidate();
}

void TLabel::FontChanged() {
    TGraphicControl::FontChanged();
    AdjustSize();
}

void TLabel::Paint() {
    TCanvas* c = Canvas();
    if (!Transparent) {
        c->Brush()->SetColor(Color());
        c->FillRect(ClientRect());
    }
    c->Brush()->SetStyle(bsClear);
    c->Font()->Assign(Font());
    // Greys the canvas font only. It is assigned from the label's font at each paint, so the grey
    // is gone once the label is enabled.
    if (!Enabled()) c->Font()->SetColor(clGrayText);
    AnsiString text = Caption();
    if (text.IsEmpty()) return;
    const unsigned flags = TextFlags();
    RECT r{0, 0, width_, height_};
    // Centre and bottom need the text's height first. In a label 40 high, text of 13 starts at 13
    // when centred and at 27 at the bottom; text taller than the label gets a negative top and
    // loses its upper part.
    if (layout_ != tlTop) {
        RECT need{0, 0, width_, 0};
        DrawText(c->Handle(), text.c_str(), -1, &need, flags | DT_CALCRECT);
        const int h = need.bottom - need.top;
        r.top = layout_ == tlCenter ? (height_ - h) / 2 : height_ - h;
        r.bottom = r.top + h;
    }
    DrawText(c->Handle(), text.c_str(), -1, &r, flags);
}

// --- edits --------------------------------------------------------------------------------

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
    SetColor(clWindow);
}

// The cast gives null for a missing widget or another type, so at most one of the three applies.
// With no widget the field alone keeps the value.
void TCustomEdit::SetReadOnly(bool on) {
    read_only_ = on;
    if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->setReadOnly(on);
    if (auto* m = qobject_cast<QPlainTextEdit*>(widget_)) m->setReadOnly(on);
    if (auto* r = qobject_cast<QTextEdit*>(widget_)) r->setReadOnly(on);
}

void TCustomEdit::Change() {
    if (OnChange) OnChange(this);
}

TEdit::TEdit(TComponent* owner) : TCustomEdit(owner) {
    width_ = 121;
    height_ = 21;
}

QWidget* TEdit::CreateWidget(QWidget* parent_widget) {
    auto* e = new QLineEdit(parent_widget);
    // textEdited reports typing and not setText, so text pushed by code doesn't return here. The
    // field is stored first, so OnChange reads the new text.
    QObject::connect(e, &QLineEdit::textEdited, [this](const QString& t) {
        text_ = qm::FromQString(t);
        qm::DispatchFrom(this, [this] { Change(); });
    });
    return e;
}

void TEdit::ApplyToWidget() {
    TCustomEdit::ApplyToWidget();
    auto* e = static_cast<QLineEdit*>(widget_);
    e->setText(qm::ToQString(text_));
    e->setReadOnly(read_only_);
    if (max_length_ > 0) e->setMaxLength(max_length_);
    e->setEchoMode(password_char_ ? QLineEdit::Password : QLineEdit::Normal);
}

void TEdit::TextChanged() {
    // SubString counts from 1: with a limit of 3, "abcde" becomes "abc".
    if (max_length_ > 0 && text_.Length() > max_length_) text_ = text_.SubString(1, max_length_);
    if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->setText(qm::ToQString(text_));
    // Text set by code fires OnChange from here, the user's typing from the signal, so neither
    // fires twice.
    Change();
}

void TEdit::SetMaxLength(int n) {
    max_length_ = n;
    // 32767 is QLineEdit's own default, which stands for no limit of ours.
    if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->setMaxLength(n > 0 ? n : 32767);
}

void TEdit::SetPasswordChar(char c) {
    // Only zero or nonzero matters to the widget: Qt masks the text with a character of its own
    // style.
    password_char_ = c;
    if (auto* e = qobject_cast<QLineEdit*>(widget_))
        e->setEchoMode(c ? QLineEdit::Password : QLineEdit::Normal);
}

void TEdit::SelectAll() {
    if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->selectAll();
}

TMemo::TMemo(TComponent* owner) : TCustomEdit(owner) {
    width_ = 185;
    height_ = 89;
    // lines_ holds the memo's text. Whatever changes it, user or code, ends in LinesChanged.
    lines_.OnChange = TNotifyEvent(this, &TMemo::LinesChanged);
}

QWidget* TMemo::CreateWidget(QWidget* parent_widget) {
    auto* m = new QPlainTextEdit(parent_widget);
    // textChanged also fires when code sets the text, so the flag works both ways: raised by
    // PushToWidget it makes this handler return, raised here it keeps LinesChanged from writing
    // the text back, which would reset the user's cursor.
    QObject::connect(m, &QPlainTextEdit::textChanged, [this, m] {
        if (from_widget_) return;
        from_widget_ = true;
        // Taking the user's text fires OnChange: program code, reached through the dispatch
        // point like every other event.
        qm::DispatchFrom(this, [this, m] { lines_.SetText(ToCrLf(m->toPlainText())); });
        from_widget_ = false;
    });
    ConnectScrollBars(m);
    return m;
}

void TMemo::ApplyToWidget() {
    TCustomEdit::ApplyToWidget();
    auto* m = static_cast<QPlainTextEdit*>(widget_);
    m->setReadOnly(read_only_);
    m->setLineWrapMode(word_wrap_ ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    auto policy = [](bool on) { return on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff; };
    m->setVerticalScrollBarPolicy(policy(scroll_bars_ == ssVertical || scroll_bars_ == ssBoth));
    m->setHorizontalScrollBarPolicy(policy(scroll_bars_ == ssHorizontal || scroll_bars_ == ssBoth));
    // Last, so the text goes into a widget that already has its wrapping and scroll bars.
    PushToWidget();
}

void TMemo::PushToWidget() {
    auto* m = qobject_cast<QPlainTextEdit*>(widget_);
    if (!m || from_widget_) return;
    from_widget_ = true;
    m->setPlainText(qm::ToQString(GetText()));
    from_widget_ = false;
}

// Built from the lines each time, with a break between them and none after the last: "a" and "b"
// give "a\r\nb", no lines give an empty text.
AnsiString TMemo::GetText() const {
    AnsiString out;
    for (int i = 0; i < lines_.Count(); ++i) {
        if (i) out += "\r\n";
        out += lines_.Get(i);
    }
    return out;
}

void TMemo::TextChanged() {
    // Setting the lines leads on to LinesChanged, which updates the widget and fires OnChange.
    lines_.SetText(text_);
}

void TMemo::LinesChanged(TObject*) {
    PushToWidget();
    Change();
}

void TMemo::SetWordWrap(bool on) {
    word_wrap_ = on;
    if (widget_) ApplyToWidget();
}

void TMemo::SetScrollBars(TScrollStyle s) {
    scroll_bars_ = s;
    if (widget_) ApplyToWidget();
}

// --- TButton ------------------------------------------------------------------------------

TButton::TButton(TComponent* owner) : TWinControl(owner) {
    width_ = 75;
    height_ = 25;
}

QWidget* TButton::CreateWidget(QWidget* parent_widget) {
    auto* b = new QPushButton(parent_widget);
    QObject::connect(b, &QPushButton::clicked,
                     [this] { qm::DispatchFrom(this, [this] { Click(); }); });
    return b;
}

void TButton::ApplyToWidget() {
    TWinControl::ApplyToWidget();
    auto* b = static_cast<QPushButton*>(widget_);
    b->setText(qm::ToQString(text_));
    b->setDefault(default_);
}

void TButton::TextChanged() {
    if (auto* b = qobject_cast<QPushButton*>(widget_)) b->setText(qm::ToQString(text_));
}

void TButton::SetDefault(bool on) {
    default_ = on;
    if (auto* b = qobject_cast<QPushButton*>(widget_)) b->setDefault(on);
}

void TButton::DefaultHandler(TMessage& message) {
    if (message.Msg == BM_CLICK) {
        // With a widget the click goes through Qt and returns by its clicked signal, so a disabled
        // button ignores it; without one Click runs directly.
        if (auto* b = qobject_cast<QPushButton*>(widget_))
            b->click();
        else
            Click();
        message.Result = 0;
        return;
    }
    TWinControl::DefaultHandler(message);
}

void TButton::Click() {
    // Set before the inherited Click, so code that runs from there can still replace the form's
    // result.
    if (TCustomForm* form = ParentForm(this)) form->ModalResult = ModalResult;
    TWinControl::Click();
}

// --- combo boxes --------------------------------------------------------------------------

TCustomComboBox::TCustomComboBox(TComponent* owner) : TWinControl(owner) {
    width_ = 145;
    height_ = 21;
    SetColor(clWindow);
    items_.OnChange = TNotifyEvent(this, &TCustomComboBox::ItemsChanged);
}

QWidget* TCustomComboBox::CreateWidget(QWidget* parent_widget) {
    QComboBox* c = qm::NewComboWidget(this, parent_widget);
    QObject::connect(c, &QComboBox::activated, [this](int) { UserChanged(); });
    // This signal also fires when ApplyToWidget fills the box, hence the test of pushing_;
    // activated comes from the user's choice only.
    QObject::connect(c, &QComboBox::editTextChanged, [this](const QString&) {
        if (!pushing_) UserChanged();
    });
    return c;
}

void TCustomComboBox::UserChanged() {
    auto* c = qobject_cast<QComboBox*>(widget_);
    if (!c || pushing_) return;
    // Index and text are both stored before OnChange runs, so a handler reads the new choice.
    item_index_ = c->currentIndex();
    text_ = qm::FromQString(c->currentText());
    qm::DispatchFrom(this, [this] {
        if (OnChange) OnChange(this);
    });
}

void TCustomComboBox::ApplyToWidget() {
    TWinControl::ApplyToWidget();
    auto* c = static_cast<QComboBox*>(widget_);
    // Clearing, adding items and choosing one all emit signals; the flag keeps them from being
    // taken for user input and from overwriting the fields still to be pushed.
    pushing_ = true;
    c->setEditable(style_ == csDropDown || style_ == csSimple);
    c->clear();
    for (int i = 0; i < items_.Count(); ++i)
        c->addItem(qm::ToQString(items_.Get(i)));
    c->setMaxVisibleItems(DropDownCount);
    c->setCurrentIndex(item_index_);
    // After the index, because choosing an item replaces the text in the edit part.
    if (c->isEditable()) c->setEditText(qm::ToQString(text_));
    pushing_ = false;
}

// Copies the widget's state into the fields without firing OnChange.
void TCustomComboBox::SaveFromWidget() {
    if (auto* c = qobject_cast<QComboBox*>(widget_)) {
        item_index_ = c->currentIndex();
        text_ = qm::FromQString(c->currentText());
    }
}

int TCustomComboBox::ItemIndex() const {
    return item_index_;
}

void TCustomComboBox::SetItemIndex(int index) {
    // Anything out of range means no selection: with 3 items, index 3 becomes -1 and the text is
    // emptied.
    if (index < -1 || index >= items_.Count()) index = -1;
    item_index_ = index;
    text_ = index >= 0 ? items_.Get(index) : AnsiString();
    if (widget_) ApplyToWidget();
}

AnsiString TCustomComboBox::GetText() const {
    return text_;
}

void TCustomComboBox::TextChanged() {
    // A box without an edit part can show only one of its items, so other text is dropped. One
    // with an edit part keeps free text, with index -1 when no item matches.
    if (style_ != csDropDown && style_ != csSimple) {
        item_index_ = items_.IndexOf(text_);
        if (item_index_ < 0) text_ = AnsiString();
    } else {
        item_index_ = items_.IndexOf(text_);
    }
    if (widget_) ApplyToWidget();
}

void TCustomComboBox::SetStyle(TComboBoxStyle style) {
    style_ = style;
    if (widget_) ApplyToWidget();
}

void TCustomComboBox::ItemsChanged(TObject*) {
    // A shorter list may leave the index past its end: index 4 with 3 items left becomes -1 before
    // the widget is refilled.
    if (item_index_ >= items_.Count()) item_index_ = -1;
    if (widget_) ApplyToWidget();
}
