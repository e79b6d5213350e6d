#pragma once

#include "windows/rows/CardTextView.h"
#include "windows/rows/TextItemViewController.h"

#include <QAbstractTextDocumentLayout>
#include <QObject>
#include <QTextCursor>

// The keys given to a row's text with the caret at its end, and the layouts of the text counted from
// then on while this lives (each lays all of the text out).
class TypingInRow {
public:
    explicit TypingInRow(TTextItemViewController* row) {
        row->makeFirstResponder();
        row->editor()->moveCursor(QTextCursor::End);
        m_counting = QObject::connect(row->editor()->document()->documentLayout(),
                                      &QAbstractTextDocumentLayout::update, [this] { ++layouts; });
    }
    ~TypingInRow() { QObject::disconnect(m_counting); }
    TypingInRow(const TypingInRow&) = delete;
    TypingInRow& operator=(const TypingInRow&) = delete;

    int layouts = 0;

private:
    QMetaObject::Connection m_counting;
};
