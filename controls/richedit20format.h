// The character and paragraph attributes of the rich edit 2.0 control (TRichEdit20): the
// class library's attributes over the 84-byte 2.0 character record, with the background
// colour, the extended styles (super- and subscript) and the link mark.
#pragma once

#include "platform/vcl/richedit.h"

// The styles of ExtStyle. Scoped, since the font styles of the class library use the same
// names.
enum class TExtFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut, fsSuperscript, fsSubscript };

// A set of extended styles.
class TExtFontStyles {
  public:
    TExtFontStyles() = default;
    TExtFontStyles& operator<<(TExtFontStyle s) {
        bits_ |= 1u << static_cast<unsigned>(s);
        return *this;
    }
    TExtFontStyles& operator>>(TExtFontStyle s) {
        bits_ &= ~(1u << static_cast<unsigned>(s));
        return *this;
    }
    bool Contains(TExtFontStyle s) const { return (bits_ >> static_cast<unsigned>(s)) & 1u; }
    friend bool operator==(TExtFontStyles a, TExtFontStyles b) { return a.bits_ == b.bits_; }

  private:
    unsigned bits_ = 0;
};

class TTextAttributes2 : public TTextAttributes {
  public:
    TTextAttributes2(TRichEdit* rich_edit, TAttributeType type);

    // clWindow while the automatic background is on.
    TColor BackColor();
    // clWindow switches the automatic background on; any other colour is stored as RGB.
    void SetBackColor(TColor color);
    TExtFontStyles ExtStyle();
    void SetExtStyle(TExtFontStyles style);
    // 0 not a link, 1 a link, 2 mixed (the selection is partly a link). Setting 2 changes
    // nothing.
    int Link();
    void SetLink(int state);

    // The base assignment, then BackColor, ExtStyle and Link, from other 2.0 attributes.
    void Assign(TPersistent* source) override;
    // BackColor, Link and ExtStyle into other 2.0 attributes.
    void AssignTo(TPersistent* dest) override;

    // Whether the effect is on (the record's mask holds mask and its effects hold effect).
    bool GetEffectState(DWORD effect, DWORD mask);
    // Writes the effect under the mask alone.
    void SetEffectState(DWORD effect, DWORD mask, bool state);

  protected:
    void InitFormat(CHARFORMAT2A& format) override;
};

class TParaAttributes2 : public TParaAttributes {
  public:
    explicit TParaAttributes2(TRichEdit* rich_edit) : TParaAttributes(rich_edit) {}
};
