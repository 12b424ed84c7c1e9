/*
 * Derives a folder's key from its path text alone, so a moved folder gets another key.
 */
#include "core/folderidentity.h"

#include <QCryptographicHash>

// Interim: the folder's own path until volume identification lands.

QString FolderIdentity::key() const
{
    // The newline keeps "ab" + "c" apart from "a" + "bc"; 32 hex digits keep 128 bits.
    return QString::fromLatin1(
        QCryptographicHash::hash((volume + QLatin1Char('\n') + pathInMount).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(32));
}

FolderIdentity identifyFolder(const QString &folder, const FolderKind &)
{
    FolderIdentity id;
    id.volume = QStringLiteral("path:") + folder;
    return id;
}
