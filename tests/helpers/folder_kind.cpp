// Learns a folder's kind in its own process, so that a test can run it under
// an LD_PRELOAD shim: folder_kind FOLDER. Prints one "field value" line per
// probe result. Exit status: 0, or 3 on bad usage.

#include "devices/folderkind.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2)
        return 3;
    const FolderKind kind = learnFolderKind(args.at(1));
    QTextStream out(stdout);
    out << "names " << (kind.names == NameRules::Windows ? "windows" : "posix") << '\n'
        << "caseInsensitive " << kind.caseInsensitive << '\n'
        << "canCreate " << kind.canCreate << '\n'
        << "canWriteInPlace " << kind.canWriteInPlace << '\n'
        << "canLink " << kind.canLink << '\n'
        << "canRenameNoReplace " << kind.canRenameNoReplace << '\n'
        << "canRename " << kind.canRename << '\n'
        << "canSetTimes " << kind.canSetTimes << '\n';
    return 0;
}
