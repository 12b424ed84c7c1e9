// Extracts the application icon's images as PNG files for the desktop's icon
// theme: render_icon <Tunebridge.ico> <output folder> <size>...
// writes <output folder>/<size>/tunebridge.png for each size.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() < 4) {
        err << "Usage: render_icon <icon file> <output folder> <size>...\n";
        return 2;
    }

    QList<QImage> images;
    QImageReader reader(args.at(1));
    do {
        QImage image = reader.read();
        if (!image.isNull())
            images << image;
    } while (reader.jumpToNextImage());
    if (images.isEmpty()) {
        err << "Cannot read " << args.at(1) << ": " << reader.errorString() << '\n';
        return 1;
    }

    for (const QString &sizeText : args.mid(3)) {
        const int size = sizeText.toInt();
        // The icon's own image for that size where there is one; else the
        // largest, scaled down.
        QImage best = images.first();
        for (const QImage &image : std::as_const(images)) {
            if (image.width() == size || (best.width() != size && image.width() > best.width()))
                best = image;
        }
        if (best.width() != size)
            best = best.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QString folder = QDir(args.at(2)).filePath(sizeText);
        if (!QDir().mkpath(folder) || !best.save(folder + QStringLiteral("/tunebridge.png"), "PNG")) {
            err << "Cannot write " << folder << "/tunebridge.png\n";
            return 1;
        }
    }
    return 0;
}
