#pragma once

#include <QByteArray>

// Flattened RTFD bytes held in little memory, for texts kept by the thousand (the rows of a card). The
// rows of a card mostly differ only in their text: the envelope of a lone "TXT.rtf" is made again from
// the RTF's length rather than kept, and the RTF's head, up to the first character of its text, is held
// once for every value with the same head. bytes() gives back exactly the bytes set, whatever they hold.
// A plain value; values may be used on any thread.
class CompactRTFD {
public:
    CompactRTFD() = default;
    explicit CompactRTFD(const QByteArray& bytes) { set(bytes); }

    void set(const QByteArray& bytes);
    QByteArray bytes() const;
    bool isEmpty() const { return !m_enveloped && m_head.isEmpty() && m_rest.isEmpty(); }
    void clear() { *this = CompactRTFD(); }
    // Whether the two hold their heads in the same memory.
    bool sharesHeadWith(const CompactRTFD& other) const {
        return !m_head.isEmpty() && m_head.constData() == other.m_head.constData();
    }

    // Heads longer than this are held by their value alone.
    static constexpr qsizetype kLongestSharedHead = 1024;

private:
    QByteArray m_head; // shared with other values
    QByteArray m_rest;
    bool m_enveloped = false; // the bytes are the RTF in the envelope of a lone "TXT.rtf"
};
