// Writes a working copy back to its folder, in a process of its own, so
// that a test can kill it midway or preload a shim.
// Arguments: folder, "rename" or "norename", the identity's volume and path
// inside it.
#include "catalogue/cataloguehome.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    FolderKind kind;
    kind.probed = kind.phone = kind.canCreate = true;
    kind.canRename = args.at(2) == QLatin1String("rename");
    FolderIdentity identity;
    identity.volume = args.at(3);
    identity.pathInMount = args.at(4);
    CatalogueHome home = CatalogueHome::decide(args.at(1), kind, identity);
    const WriteBackResult result = home.writeBack();
    std::printf("%d %d %s\n", int(result.outcome), int(result.failure), qPrintable(result.detail));
    return result.ok() ? 0 : 1;
}
