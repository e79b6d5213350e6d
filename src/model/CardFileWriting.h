#pragma once

#include "foundation/Archiver.h"

#include <QByteArray>
#include <memory>

// One write of a card's file as XML that copies what it can from the file the card's previous write
// made: a row unchanged since (its TCardItem::WrittenXml names that write) and written at the same
// indent again is copied from those bytes instead of being encoded, so a save after an edit encodes
// the rows changed and the rows and cards around them, and copies the rest. Each row written notes
// where its XML went, for the write after this one. A row holding an embedded card is encoded every
// time (the card changes without its rows hearing of it), and so is a task whose event the store refused
// (the next encoding saves it), and the rows above them. The bytes
// written are the ones a whole encoding writes.
//
// The sheet makes one for each write of a card's file, stands it in for the rows' archives
// (TObject::CopyArchive) and keeps its number once the file is in place. Main thread only.
class CardFileWriting : public TArchiveStandIn {
public:
    // previous: the file's bytes as the write numbered previousWrite made them; empty (and 0) when
    // the file holds no such write.
    CardFileWriting(QByteArray previous, quint32 previousWrite);
    ~CardFileWriting() override;
    CardFileWriting(const CardFileWriting&) = delete;
    CardFileWriting& operator=(const CardFileWriting&) = delete;

    // This write's number: never 0, and no other write of the process has it.
    quint32 Number() const;
    QVariant StandInFor(TObject* object) override;

    // How many rows writes have encoded and copied since the program started: a measure of their work.
    static quint64 RowsEncoded();
    static quint64 RowsCopied();

private:
    struct State;
    class RowPiece;
    std::shared_ptr<State> m_state;
};
