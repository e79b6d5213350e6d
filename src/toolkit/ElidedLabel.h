#pragma once

#include <QLabel>

// A one-line label that shows as much of its text as fits and ends it with an ellipsis, never cut mid
// letter; its whole text stays its text. Made and owned by its parent; main thread only.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    // Any width will do: the text shortens.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
