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
