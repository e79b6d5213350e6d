#pragma once

#include <QLabel>

// A one-line label that shows as much of its text as fits and marks what it left out with an
// ellipsis (at the end unless told otherwise), never cut mid letter; its whole text stays its text.
// Made and owned by its parent; main thread only.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    // Where text is left out when it does not fit.
    void setElideMode(Qt::TextElideMode mode);
    // The text with shorter forms of it, tried in order where it does not fit; the last is cut at its
    // end if need be, its last keptEnd characters kept whole.
    void setText(const QString& text, const QStringList& shorterForms, qsizetype keptEnd);
    using QLabel::setText;
    // The text as drawn at the label's width.
    QString shownText() const;
    // The text reads at least this contrast on the palette's background (4.5 for text): a colour of
    // the palette that reads less is mixed toward black or white until it does. 1, the default, draws
    // the palette's colour as it is.
    void setMinimumContrast(double ratio);
    // Any width will do: the text shortens.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The colour the text is drawn in.
    QColor textColor() const;

    Qt::TextElideMode m_elideMode = Qt::ElideRight;
    QString m_formsOf; // the text the shorter forms are of
    QStringList m_shorterForms;
    qsizetype m_keptEnd = 0;
    double m_minimumContrast = 1;
};
