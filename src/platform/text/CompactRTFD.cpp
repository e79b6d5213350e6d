#include "CompactRTFD.h"

#include <QByteArrayView>
#include <QList>
#include <QMutex>
#include <QtEndian>

namespace {

// "rtfd", 0, 3 (a folder), one entry named "TXT.rtf", its record's length, 1 (a regular file), its length.
constexpr qsizetype kEnvelopeSize = 39;

QByteArray envelope(qsizetype rtfSize) {
    QByteArray out(kEnvelopeSize, Qt::Uninitialized);
    char* p = out.data();
    const auto put = [&p](quint32 value) {
        qToLittleEndian(value, p);
        p += 4;
    };
    memcpy(p, "rtfd", 4);
    p += 4;
    put(0);
    put(3);
    put(1);
    put(7);
    memcpy(p, "TXT.rtf", 7);
    p += 7;
    put(quint32(rtfSize + 8));
    put(1);
    put(quint32(rtfSize));
    return out;
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Where the text of the RTF starts: the first character of the outermost group that is not a control
// word, a group or a line break (the end when there is none).
qsizetype textStart(QByteArrayView rtf) {
    const qsizetype n = rtf.size();
    int depth = 0;
    qsizetype i = 0;
    while (i < n) {
        const char c = rtf[i];
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth <= 0) return i;
        } else if (depth <= 1 && c == '\\' && i + 2 < n && rtf[i + 1] == 'u' &&
                   (isDigit(rtf[i + 2]) || rtf[i + 2] == '-')) {
            return i; // a character by its number starts the text, as \'hh does
        } else if (c == '\\' && i + 1 < n && isLetter(rtf[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isLetter(rtf[j])) ++j;
            if (j < n && (rtf[j] == '-' || isDigit(rtf[j]))) ++j;
            while (j < n && isDigit(rtf[j])) ++j;
            if (j < n && rtf[j] == ' ') ++j;
            i = j;
            continue;
        } else if (depth <= 1 && c != '\r' && c != '\n') {
            return i;
        }
        ++i;
    }
    return n;
}

// The heads seen last, most recent first; a head in use stays shared by its values when it leaves.
QByteArray sharedHead(QByteArrayView head) {
    static QMutex mutex;
    static QList<QByteArray> recent;
    constexpr qsizetype kKept = 16;
    const QMutexLocker lock(&mutex);
    for (qsizetype i = 0; i < recent.size(); ++i) {
        if (recent[i] != head) continue;
        if (i > 0) recent.move(i, 0);
        return recent.first();
    }
    if (recent.size() == kKept) recent.removeLast();
    recent.prepend(head.toByteArray());
    return recent.first();
}

} // namespace

void CompactRTFD::set(const QByteArray& bytes) {
    QByteArrayView rtf(bytes);
    m_enveloped =
        bytes.size() >= kEnvelopeSize && rtf.first(kEnvelopeSize) == envelope(bytes.size() - kEnvelopeSize);
    if (m_enveloped) rtf = rtf.sliced(kEnvelopeSize);
    const qsizetype split = textStart(rtf);
    const QByteArrayView head = rtf.first(split);
    m_head = head.isEmpty()                ? QByteArray()
             : split <= kLongestSharedHead ? sharedHead(head)
                                           : head.toByteArray();
    // A copy of its own, not a part of the bytes given (a whole file read, perhaps).
    m_rest = rtf.sliced(split).toByteArray();
}

QByteArray CompactRTFD::bytes() const {
    const qsizetype rtfSize = m_head.size() + m_rest.size();
    QByteArray out;
    out.reserve((m_enveloped ? kEnvelopeSize : 0) + rtfSize);
    if (m_enveloped) out += envelope(rtfSize);
    out += m_head;
    out += m_rest;
    return out;
}
