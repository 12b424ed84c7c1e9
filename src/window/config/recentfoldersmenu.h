#pragma once

#include "window/side.h"

#include <QMenu>

// The "recent folders" menu: a section per side listing its recent folders,
// those that are not there now greyed out; filled anew each time it opens.
class RecentFoldersMenu final : public QMenu
{
    Q_OBJECT

public:
    explicit RecentFoldersMenu(QWidget *parent);

    void retranslate(); // the title and the section captions
    void refill();

signals:
    void folderChosen(pathType side, const QString &folder);
};
