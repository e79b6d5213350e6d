#include "toolkit/ElidedLabel.h"

#include "utilities/ColorUtilities.h"

#include <QPainter>
#include <algorithm>

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void ElidedLabel::setElideMode(Qt::TextElideMode mode) {
    m_elideMode = mode;
    update();
}

void ElidedLabel::setText(const QString& text, const QStringList& shorterForms, qsizetype keptEnd) {
    m_formsOf = text;
    m_shorterForms = shorterForms;
    m_keptEnd = keptEnd;
    QLabel::setText(text);
}

QString ElidedLabel::shownText() const {
    const QFontMetrics metrics = fontMetrics();
    const int width = contentsRect().width();
    if (m_shorterForms.isEmpty() || m_formsOf != text() || metrics.horizontalAdvance(text()) <= width)
        return metrics.elidedText(text(), m_elideMode, width);
    for (const QString& form : m_shorterForms)
        if (metrics.horizontalAdvance(form) <= width) return form;
    const QString& last = m_shorterForms.last();
    const QString end = last.right(m_keptEnd);
    const QString cut = metrics.elidedText(last.left(last.size() - end.size()), Qt::ElideRight,
                                           std::max(0, width - metrics.horizontalAdvance(end)));
    return cut + end;
}

void ElidedLabel::setMinimumContrast(double ratio) {
    m_minimumContrast = ratio;
    update();
}

QColor ElidedLabel::textColor() const {
    const QColor ink = palette().color(foregroundRole());
    if (m_minimumContrast <= 1) return ink;
    // Measured as drawn: a translucent colour over the background.
    const QColor background = palette().color(backgroundRole()).toRgb();
    const QColor from = ink.toRgb();
    const double alpha = from.alphaF();
    const auto over = [alpha](double colour, double under) {
        return float(colour * alpha + under * (1 - alpha));
    };
    const QColor drawn =
        QColor::fromRgbF(over(from.redF(), background.redF()), over(from.greenF(), background.greenF()),
                         over(from.blueF(), background.blueF()));
    return ColorUtilities::readableColor(drawn, background, m_minimumContrast);
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(textColor());
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}
