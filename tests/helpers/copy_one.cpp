// Runs one copy with the copy engine in its own process, so that a test can
// kill it midway or run it under an LD_PRELOAD shim:
//   copy_one [--method link|noreplace|rename|direct] [--windows] [--caseless]
//            [--ignore-lyric] [--identity KEY] [--pause-ms N] [--convert mp3|aac|opus]
//            SOURCE TARGET NAME...
// --convert converts lossless songs to the format of that extension ("m4a" for AAC).
// Without --method the target's kind is not known (the engine probes).
// Prints "planned <n>", then "song <i>" before each song (flushed, so a
// parent can time a kill; --pause-ms waits that long there, to spread a
// fast copy over time), then one line per song: "<result> <error> <target
// name>", and "copied <n> flush <errno> method <method>". Exit status 0, 3
// on bad use.

#include "convert/conversionsetting.h"
#include "copy/copyengine.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    CopyRequest request;
    FolderKind kind;
    bool kindGiven = false;
    int pauseMs = 0;
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--method") && !args.isEmpty()) {
            const QString method = args.takeFirst();
            kind.probed = kind.canCreate = kindGiven = true;
            kind.canLink = method == QLatin1String("link");
            kind.canRenameNoReplace = method == QLatin1String("noreplace");
            kind.canRename = method == QLatin1String("rename");
        } else if (option == QLatin1String("--windows")) {
            kind.names = NameRules::Windows;
            kindGiven = true;
        } else if (option == QLatin1String("--caseless")) {
            kind.caseInsensitive = kindGiven = true;
        } else if (option == QLatin1String("--ignore-lyric")) {
            request.ignoreLyric = true;
        } else if (option == QLatin1String("--pause-ms") && !args.isEmpty()) {
            pauseMs = args.takeFirst().toInt();
        } else if (option == QLatin1String("--convert") && !args.isEmpty()) {
            const QString extension = args.takeFirst();
            for (const ConvertFormat format : {ConvertFormat::Mp3, ConvertFormat::Aac, ConvertFormat::Opus}) {
                if (extension == QLatin1String(namesOf(format).extension))
                    request.conversion.format = format;
            }
            if (!request.conversion.converts())
                return 3;
        } else if (option == QLatin1String("--identity") && !args.isEmpty()) {
            request.targetIdentity.volume = QStringLiteral("test:") + args.takeFirst();
        } else {
            return 3;
        }
    }
    if (args.size() < 3)
        return 3;
    request.sourceFolder = args.takeFirst();
    request.targetFolder = args.takeFirst();
    request.names = args;
    if (kindGiven)
        request.targetKind = kind;

    QTextStream out(stdout);
    const CopyPlan plan = planCopy(request);
    out << "planned " << plan.filesToCopy << Qt::endl;
    const CopyOutcome outcome = executeCopy(plan, [&](int done, int total, const QString &) {
        if (done < total) {
            out << "song " << done << Qt::endl;
            QThread::msleep(pauseMs);
        }
        return true;
    });
    for (const SongOutcome &song : outcome.songs)
        out << int(song.result) << ' ' << song.error << ' ' << song.targetName << '\n';
    out << "copied " << outcome.copied << " flush " << outcome.flushError << " method " << int(outcome.method)
        << '\n';
    return 0;
}
