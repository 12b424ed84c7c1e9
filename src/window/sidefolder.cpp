/*
 * Collects a folder's file system, identity and catalogue home in one value, and answers questions
 * from it later.
 */
#include "window/sidefolder.h"

#include "scan/filerecords.h"

#include <QFileInfo>

#include <memory>

SideFolder SideFolder::learn(const QString &folder)
{
    SideFolder side;
    // The kind comes first: the identity and the catalogue's home are both worked out from it.
    side.kind = learnFolderKind(folder);
    side.identity = identifyFolder(folder, side.kind);
    side.directory = folderIdOf(folder);
    side.canonicalPath = QFileInfo(folder).canonicalFilePath();
    side.home = CatalogueHome::decide(folder, side.kind, side.identity);
    return side;
}

QString SideFolder::deviceName() const
{
    if (!identity.name.isEmpty())
        return identity.name;
    if (!kind.phoneModel.isEmpty())
        return kind.phoneModel;
    return kind.label;
}

KnownLyrics SideFolder::knownLyrics() const
{
    // Shared with the returned function, which keeps the records alive after this call and across
    // its own copies.
    auto records = std::make_shared<FileRecords>();
    if (!records->open(FileRecords::pathFor(identity.key())) || !records->load())
        return {};
    return [records](const QString &name, qint64 size, qint64 modifiedNs) {
        return records->lyricsIfUnchanged(name, size, modifiedNs);
    };
}
