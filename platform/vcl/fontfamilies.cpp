// The installed font families through Qt's font database (see fontfamilies.h).
#include "platform/vcl/fontfamilies.h"

#include <QFontDatabase>
#include <QStringList>

#include <cstring>

// Walks Qt's font families and hands each match to the callback as zero-filled records holding
// name, pitch and, for the font, a weight of 400. The last answer is kept and returned, so 1 also
// stands for no match.
int EnumFontFamiliesA(HDC dc, LPCSTR family, FONTENUMPROCA proc, LPARAM data) {
    if (!dc || !proc) return 0;
    QStringList families = QFontDatabase::families();
    int answer = 1;
    for (const QString& name : families) {
        QByteArray face = name.toUtf8();
        if (family && face != family) continue;
        // The record needs a terminating zero, which the copy below leaves to the zeroed array. A
        // 31-byte name fits.
        if (face.size() >= LF_FACESIZE) continue;
        LOGFONTA font{};
        std::memcpy(font.lfFaceName, face.constData(), static_cast<size_t>(face.size()));
        font.lfWeight = 400;
        BYTE pitch = QFontDatabase::isFixedPitch(name) ? FIXED_PITCH : VARIABLE_PITCH;
        font.lfPitchAndFamily = pitch;
        TEXTMETRICA metrics{};
        metrics.tmPitchAndFamily = pitch;
        DWORD type = QFontDatabase::isSmoothlyScalable(name) ? TRUETYPE_FONTTYPE : 0;
        answer = proc(&font, &metrics, type, data);
        if (answer == 0) break;
    }
    return answer;
}
