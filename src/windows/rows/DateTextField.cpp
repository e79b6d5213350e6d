/*
 * Makes a borderless line edit that fits its width to its text. Once an edit finishes, it passes
 * the typed text and the date parsed from it in the locale's short format to
 * CocoaUtilities::NSShow.
 */
#include "DateTextField.h"

#include "utilities/CocoaUtilities.h"

#include <QFontMetricsF>
#include <QLocale>
#include <cmath>

NSDateTextField::NSDateTextField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    connect(this, &QLineEdit::textChanged, this, [this] { textDidChange(); });
    connect(this, &QLineEdit::editingFinished, this, [this] { textShouldEndEditing(); });
}

void NSDateTextField::textDidChange() {
    // Worked: a text 50.3 points wide gives 54.3, rounded up to 55. The origin and height stay as
    // they were.
    const double width = QFontMetricsF(font()).horizontalAdvance(text()) + 4.0;
    setGeometry(x(), y(), int(std::ceil(width)), height());
}

bool NSDateTextField::textShouldEndEditing() {
    const QLocale locale;
    CocoaUtilities::NSShow(QVariant(text()));
    CocoaUtilities::NSShow(QVariant(locale.toDateTime(text(), QLocale::ShortFormat)));
    return true;
}
