#pragma once

#include "catalogue/catalogue.h"

#include <QList>
#include <QStringList>

class QWidget;
class Side;
class StatusMessages;

// The duplicate finder of a side: its catalogue's rows grouped by song and
// shown in their window; the files the user picks there are selected in the
// side's table, ready for Del.
class DuplicatesFlow final
{
public:
    DuplicatesFlow(QWidget *window, StatusMessages &messages)
        : m_window(window), m_messages(messages)
    {
    }

    // The catalogue names of every file in a group of duplicates.
    QStringList find(Side &side);

private:
    // Selects these rows in the side's table, showing the whole catalogue
    // first when a search or filter hides some of them.
    void select(Side &side, const QList<Catalogue::Row> &rows);

    QWidget *m_window;
    StatusMessages &m_messages;
};
