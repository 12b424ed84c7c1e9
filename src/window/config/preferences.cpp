/*
 * Keeps each preference under its own key in the user's configuration, through a UserConfig opened
 * for the one call, so no value is cached here. Values that differ by side pick their key with
 * ofSide. Numbers in lists are stored as decimal text, and the getters check that text again: one
 * bad entry makes the whole value fall back to its default.
 */
#include "window/config/preferences.h"

#include "window/config/userconfig.h"

#include <QStringList>

namespace {

const QString reopenKey = QStringLiteral("startup/reopenLastFolders");
const QString subfoldersKey = QStringLiteral("scan/includeSubfolders");

QString columnsKey(pathType side)
{
    return ofSide(side, QStringLiteral("columns/local"), QStringLiteral("columns/device"));
}

QString sortKey(pathType side)
{
    return ofSide(side, QStringLiteral("sort/local"), QStringLiteral("sort/device"));
}

QString hiddenKey(pathType side)
{
    return ofSide(side, QStringLiteral("hiddenColumns/local"), QStringLiteral("hiddenColumns/device"));
}

QString keptKey(pathType side)
{
    return ofSide(side, QStringLiteral("keptCatalogue/local"), QStringLiteral("keptCatalogue/device"));
}

} // namespace

bool Preferences::reopenLastFolders()
{
    return UserConfig().value(reopenKey, true).toBool();
}

void Preferences::setReopenLastFolders(bool on)
{
    UserConfig().setValue(reopenKey, on);
}

bool Preferences::includeSubfolders()
{
    return UserConfig().value(subfoldersKey, false).toBool();
}

void Preferences::setIncludeSubfolders(bool on)
{
    UserConfig().setValue(subfoldersKey, on);
}

QList<int> Preferences::columnWidths(pathType side)
{
    const QStringList stored = UserConfig().value(columnsKey(side)).toStringList();
    QList<int> widths;
    for (const QString &text : stored) {
        bool ok = false;
        const int width = text.toInt(&ok);
        // Skipping a bad entry would shift the later widths to other positions, so the whole list
        // is dropped: "120", "0", "80" gives an empty list, not two widths.
        if (!ok || width <= 0)
            return {}; // a damaged entry: start from the fitted widths
        widths << width;
    }
    return widths;
}

void Preferences::setColumnWidths(pathType side, const QList<int> &widths)
{
    QStringList stored;
    for (int width : widths)
        stored << QString::number(width);
    UserConfig().setValue(columnsKey(side), stored);
}

Preferences::HeaderSort Preferences::headerSort(pathType side)
{
    const QStringList stored = UserConfig().value(sortKey(side)).toStringList();
    HeaderSort sort;
    bool columnOk = false;
    bool orderOk = false;
    // value() gives an empty text for a missing entry and toInt then fails, so a short list can be
    // read before its size is tested.
    const int column = stored.value(0).toInt(&columnOk);
    const int order = stored.value(1).toInt(&orderOk);
    // A column of -1 passes, as it means no sorted column. Only 0 and 1 are values of
    // Qt::SortOrder, so the cast below needs this test: "3", "1" becomes column 3, descending.
    if (stored.size() != 2 || !columnOk || !orderOk || column < -1 || (order != 0 && order != 1))
        return sort; // none stored, or damaged: the sort setting's order
    sort.column = column;
    sort.order = Qt::SortOrder(order);
    return sort;
}

void Preferences::setHeaderSort(pathType side, HeaderSort sort)
{
    UserConfig().setValue(sortKey(side), QStringList{QString::number(sort.column), QString::number(int(sort.order))});
}

QList<int> Preferences::hiddenColumns(pathType side, const QList<int> &byDefault)
{
    const UserConfig config;
    // Without this test a side that was never set would look like one where the user chose to show
    // every column.
    if (!config.contains(hiddenKey(side)))
        return byDefault;
    QList<int> columns;
    for (const QString &text : config.value(hiddenKey(side)).toStringList()) {
        if (text.isEmpty())
            continue; // none hidden
        bool ok = false;
        const int column = text.toInt(&ok);
        if (!ok || column <= 0)
            return byDefault; // damaged: the title column is never hidden
        columns << column;
    }
    return columns;
}

void Preferences::setHiddenColumns(pathType side, const QList<int> &columns)
{
    QStringList stored;
    for (int column : columns)
        stored << QString::number(column);
    // An empty list is stored too: every column shown is a choice.
    UserConfig().setValue(hiddenKey(side), stored.isEmpty() ? QVariant(QStringLiteral("")) : QVariant(stored));
}

QString Preferences::keptCatalogue(pathType side, const QString &folder)
{
    const QStringList stored = UserConfig().value(keptKey(side)).toStringList();
    // Each side holds a single pair of folder and catalogue, so any folder but the stored one gets
    // an empty text. The paths are compared as written.
    return stored.size() == 2 && stored.at(0) == folder ? stored.at(1) : QString();
}

void Preferences::setKeptCatalogue(pathType side, const QString &folder, const QString &catalogueFile)
{
    UserConfig config;
    // An empty file name forgets the side's pair, whichever folder it was for.
    if (catalogueFile.isEmpty())
        config.remove(keptKey(side));
    else
        config.setValue(keptKey(side), QStringList{folder, catalogueFile});
}
