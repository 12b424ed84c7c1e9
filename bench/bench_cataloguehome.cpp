// What the window pays, per refresh and per copy, to know a chosen folder is
// still there, and per scan to keep a phone's catalogue in step: the
// presence check against a bare stat() of the folder, and a write-back of a
// catalogue against cp of the same file onto the same mount. Run by hand.
#include "catalogue/cataloguehome.h"
#include "devices/folderidentity.h"
#include "devices/folderkind.h"
#include "devices/folderpresence.h"
#include "deviceimage.h"
#include "libraries.h"
#include "phonemount.h"
#include "timing.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/stat.h>

namespace {

// Wall time of one call in milliseconds: perCall() gives seconds, so 0.002 comes back as 2.
template <typename F>
double perCallMs(int calls, F &&call)
{
    return perCall(calls, call).wall * 1e3;
}

void presence(const char *what, const QString &folder)
{
    // The kind (learned without the probe) and the identity are taken once, before either clock
    // starts, so the loops below time only the repeated check and the bare stat().
    const FolderIdentity chosen = identifyFolder(folder, learnFolderKind(folder, false));
    // Encoded ahead of the stat() loop, which would otherwise also pay for the string conversion
    // in each call.
    const QByteArray path = QFile::encodeName(folder);
    const int calls = 50;
    // One check that is not Present keeps this false for the rest of the loop, and the printed row
    // is then marked.
    bool allPresent = true;
    const double check = perCallMs(calls, [&] {
        allPresent = allPresent && checkFolderPresence(folder, chosen).presence == FolderPresence::Present;
    });
    const double bare = perCallMs(calls, [&] {
        struct stat st;
        ::stat(path.constData(), &st);
    });
    std::printf("presence  %-26s %8.3f ms per check  %8.3f ms per stat()  ratio %6.1f%s\n", what, check, bare,
                bare > 0 ? check / bare : 0.0, allPresent ? "" : "  (NOT all present)");
}

// Fills the catalogue with rows whose titles are all different while artists and albums repeat:
// row 100 gets Artist 3 (100 % 97), Album 7 (100 % 31) and the name "Artist 3 - Title 100.mp3".
bool writeRows(const QString &file, int rows)
{
    return writeCatalogueRows(file, rows, [](int i, SongTags *tags, QString *name) {
        tags->title = QStringLiteral("Title %1").arg(i);
        tags->artist = QStringLiteral("Artist %1").arg(i % 97);
        tags->album = QStringLiteral("Album %1").arg(i % 31);
        *name = QStringLiteral("Artist %1 - Title %2.mp3").arg(i % 97).arg(i);
    });
}

// Times three steps on one catalogue: a write-back of fresh rows, cp of the same database file to
// the phone, and a second write-back with no row changed in between.
void writeBack(const char *what, PhoneMount &phone, int rows)
{
    const QString folder = phone.musicPath();
    const FolderKind kind = learnFolderKind(folder);
    CatalogueHome home = CatalogueHome::decide(folder, kind, identifyFolder(folder, kind));
    // The mode is tested first, so no rows are written unless the home is a working copy; a failed
    // write ends in the same message.
    if (home.mode() != CatalogueMode::WorkingCopy || !writeRows(home.databaseFile(), rows)) {
        std::printf("write-back %s: no working copy\n", what);
        return;
    }
    WriteBackResult result;
    const double ours = measure([&] { result = home.writeBack(); }).wall * 1e3;
    bool copied = false;
    // The cp figure includes starting the process. The copy has its own name, so it does not
    // replace what the write-back put there.
    const double cp = measure([&] {
        copied = QProcess::execute(QStringLiteral("cp"), {home.databaseFile(), folder + QStringLiteral("/cp-copy.db")}) == 0;
    }).wall * 1e3;
    // Removed between the two timed steps, so neither figure includes the deletion.
    QFile::remove(folder + QStringLiteral("/cp-copy.db"));
    WriteBackResult again;
    const double inStep = measure([&] { again = home.writeBack(); }).wall * 1e3; // in step: nothing written
    std::printf("write-back %-25s %6d rows %8lld bytes: %8.1f ms (%s), cp %8.1f ms%s, ratio %5.2f; in step %6.1f ms (%s)\n",
                what, rows, QFile(home.databaseFile()).size(), ours, result.ok() ? "ok" : qPrintable(result.detail), cp,
                copied ? "" : " (failed)", cp > 0 ? ours / cp : 0.0, inStep,
                again.outcome == WriteBackResult::InStep ? "nothing written" : "WRITTEN AGAIN");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
#ifdef TB_MTPFS_BUILT
    // A value already in the environment wins over the built-in path; an empty one counts as
    // unset.
    if (qEnvironmentVariableIsEmpty("TB_MTPFS_BINARY"))
        qputenv("TB_MTPFS_BINARY", TB_MTPFS_BUILT);
#endif
    QTemporaryDir data;
    // Set before the first folder is examined, so that application data goes to a temporary folder
    // and not the user's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));

    QTemporaryDir local;
    presence("tmpfs/disk folder", local.path());
    for (DeviceImage::Kind kind : {DeviceImage::Fat32, DeviceImage::ExFat}) {
        DeviceImage image(kind);
        if (image.mount())
            presence(qPrintable(DeviceImage::kindName(kind) + QStringLiteral(" image root")), image.mountPoint());
        else
            std::printf("presence  %s: cannot mount (%s)\n", qPrintable(DeviceImage::kindName(kind)),
                        qPrintable(image.skipReason() + image.error()));
    }
    // The run without delay shows the cost of the work itself; the one at 3 ms adds the price of
    // each request.
    for (int delayMs : {0, 3}) {
        PhoneMount::Options options;
        options.rename = PhoneMount::Rename::IoError;
        options.delayMs = delayMs;
        PhoneMount phone(options);
        QTemporaryDir phoneData; // a working copy of its own for each run
        // Must come before writeBack() decides on a home, or the second run could find the first
        // run's catalogue.
        qputenv("XDG_DATA_HOME", QFile::encodeName(phoneData.path()));
        if (!phone.mount()) {
            std::printf("phone: cannot mount (%s)\n", qPrintable(phone.skipReason() + phone.errorString()));
            continue;
        }
        const QByteArray label = QByteArray("phone, ") + QByteArray::number(delayMs) + " ms/request";
        presence(label.constData(), phone.musicPath());
        writeBack(label.constData(), phone, 10000);
    }
    // Zero even when an image or phone could not be mounted; the printed lines are the only sign
    // of a part left out.
    return 0;
}
