#pragma once

#include <QLabel>

// A one-line label that gives up width gracefully: its text, when longer
// than the room it gets, is drawn shortened with an ellipsis (at the end or
// in the middle), while text() keeps it whole. Its minimum width is small,
// so a long text never widens the window; the owner puts the whole text in
// the tooltip.
class ElidedLabel final : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget *parent = nullptr);

    // Whether the text is drawn shortened at the label's present width.
    bool isElided() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString shownText() const;

    Qt::TextElideMode m_mode;
};
