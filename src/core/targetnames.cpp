/*
 * Turns catalogue names into target names; the rules argument is ignored throughout.
 */
#include "core/targetnames.h"

// Interim: names pass unchanged until the name rules land.

bool nameFits(const QString &, NameRules)
{
    return true;
}

QString nameForTarget(const QString &catalogueName, NameRules)
{
    return catalogueName;
}

QString numberedName(const QString &catalogueName, int n, NameRules)
{
    const int slash = catalogueName.lastIndexOf(QLatin1Char('/'));
    const int dot = catalogueName.lastIndexOf(QLatin1Char('.'));
    // A dot that opens the last part starts no suffix: with 2, "a/.x" gives "a/.x (2)", "a/b.mp3"
    // gives "a/b (2).mp3".
    const int at = dot > slash + 1 ? dot : catalogueName.size();
    return catalogueName.left(at) + QStringLiteral(" (%1)").arg(n) + catalogueName.mid(at);
}

QString foldedName(const QString &catalogueName)
{
    return catalogueName.toCaseFolded();
}
