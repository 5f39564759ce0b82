// The installed font families, as the system's font enumeration lists them.
//
// Where the layer departs from the API, and why: the families are those of the font database that
// Qt reads through fontconfig, whatever the context (every context here draws with the same
// fonts), and each family is listed once, with no per-script entries; the metrics handed to
// the callback are zeroed except for the pitch.
//
// User-interface thread only.
#pragma once

#include "platform/vcl/gdi.h"
#include "platform/win/wndmgr.h"

constexpr DWORD TRUETYPE_FONTTYPE = 4;

// Called once per family: lfFaceName is the family, the low four bits of lfPitchAndFamily
// FIXED_PITCH or VARIABLE_PITCH (tmPitchAndFamily the same), type TRUETYPE_FONTTYPE for a
// scalable family. Answering 0 ends the enumeration.
using FONTENUMPROCA = int (*)(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD type,
                              LPARAM data);
// With family null: the callback for every installed family, in the database's order. With a
// family: for that family only, when it is installed. Gives the callback's last answer (1
// when it was never called); 0 for a null context or callback. A family name longer than 31
// bytes is passed over, as the record cannot hold it.
int EnumFontFamiliesA(HDC dc, LPCSTR family, FONTENUMPROCA proc, LPARAM data);
inline int EnumFontFamilies(HDC dc, LPCSTR family, FONTENUMPROCA proc, LPARAM data) {
    return EnumFontFamiliesA(dc, family, proc, data);
}
