/*
 * Builds the menu's entries from the recent folders and what is on disk at that moment. Opening
 * the menu or calling retranslate() runs refill(), which drops the old actions and adds a section
 * per side. Choosing an entry emits folderChosen with the side and the stored path.
 */
#include "window/config/recentfoldersmenu.h"

#include "window/config/recentfolders.h"
#include "window/wording/sidewording.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

RecentFoldersMenu::RecentFoldersMenu(QWidget *parent)
    : QMenu(parent)
{
    setObjectName(QStringLiteral("menuRecent"));
    connect(this, &QMenu::aboutToShow, this, &RecentFoldersMenu::refill);
}

// The texts keep the main window's translation context.
void RecentFoldersMenu::retranslate()
{
    setTitle(QCoreApplication::translate("Tunebridge", "最近的文件夹(&R)"));
    refill();
}

void RecentFoldersMenu::refill()
{
    // Later, not now: this may run inside the triggered signal of one of them.
    const QList<QAction *> old = actions();
    for (QAction *action : old) {
        removeAction(action);
        action->deleteLater();
    }
    for (pathType side : {LOCAL, REMOTE}) {
        addSection(SideWording::of(side, QT_TRANSLATE_NOOP("Tunebridge", "本地文件夹"),
                                   QT_TRANSLATE_NOOP("Tunebridge", "设备文件夹")));
        const QStringList folders = RecentFolders::list(side);
        if (folders.isEmpty())
            addAction(QCoreApplication::translate("Tunebridge", "（无）"))->setEnabled(false);
        for (const QString &folder : folders) {
            QString text = QDir::toNativeSeparators(folder);
            // A single & in a menu text marks the shortcut letter and is not shown: "R&B" would
            // read "RB", so it is doubled.
            text.replace(QLatin1Char('&'), QStringLiteral("&&"));
            QAction *action = addAction(text);
            action->setData(folder);
            // A device that is not plugged in stays listed, greyed out.
            const bool present = QFileInfo(folder).isDir();
            action->setEnabled(present);
            action->setToolTip(present ? folder
                                       : QCoreApplication::translate("Tunebridge", "文件夹不存在：%1").arg(folder));
            // The side and path are captured by value, since the loop's variables are gone when
            // the entry is chosen.
            connect(action, &QAction::triggered, this, [this, side, folder] { emit folderChosen(side, folder); });
        }
    }
}
