#include "window/sidefolder.h"

SideFolder SideFolder::learn(const QString &folder)
{
    SideFolder side;
    side.kind = learnFolderKind(folder);
    side.identity = identifyFolder(folder, side.kind);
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
