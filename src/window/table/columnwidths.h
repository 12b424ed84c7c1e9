#pragma once

#include "window/side.h"

#include <QList>
#include <QObject>
#include <QTimer>

class QTableWidget;

// The widths of a song table's columns. Until the user resizes a column they
// fit the table: year and track take what their caption and four digits
// need, genre what a long genre needs (at most a fifth of what is left), each
// of them only its caption while the table's rows hold nothing there; format,
// size and lyrics what their values need; title, artist, album and the file's
// name share the rest (again after every fill, resize of the table, column
// shown or hidden and language change). Once the user drags a column, every
// column keeps the width the user left it, remembered for the side.
class ColumnWidths final : public QObject
{
    Q_OBJECT

public:
    // Owned by the table; the remembered widths, if any, apply at once.
    ColumnWidths(QTableWidget *table, pathType side);
    ~ColumnWidths() override; // keeps a resize not yet saved

    bool setByUser() const { return m_byUser; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();
    void apply(const QList<int> &widths);
    void resizedByUser();
    void save();

    QTableWidget *m_table;
    QWidget *m_viewport; // kept: the filter must not ask a table being destroyed
    pathType m_side;
    bool m_byUser = false;
    bool m_applying = false;
    QList<int> m_widths; // the user's, to be saved
    QTimer m_saveTimer;
    QTimer m_fitTimer;
};
