// Copying to a device that converts lossless songs, through the main window:
// the choice made in its dialog, the files the device receives, the rows and
// marks after the copy, a second copy, a song that fails, and Cancel.

#include "audiofiles.h"
#include "convert/songconversion.h"
#include "window/table/rowdata.h"
#include "window/wording/sidewording.h"
#include "dialogs/conversiondialog.h"
#include "mainwindowdriving.h"
#include "windowdriving.h"
#include "windowsuite.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QProgressDialog>
#include <QTableWidget>
#include <QSpinBox>
#include <QtTest>

// Drives conversion through the main window: tones are made with ffmpeg and tagged, both folders
// and a format are chosen, the songs are copied, and then the device folder, the tables and the
// report are checked. The device folder is chosen before the conversion, since the setting is the
// device's. Dialogs are answered by callbacks set up before the step that opens them. The metatype
// declared here lets ConvertFormat be a column in the data tables.
Q_DECLARE_METATYPE(ConvertFormat)

using namespace windowdriving;

namespace {

// Hidden files are listed too, so a leftover part of a song would show up. The catalogue the
// program keeps in the folder is taken out, as it is not a copied file.
QStringList filesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(QStringLiteral("musicInfo.db"));
    names.sort();
    return names;
}

// Picks the device's conversion through the menu and its dialog.
void chooseConversion(Tunebridge &window, ConvertFormat format, int quality = -1)
{
    // Shared with the callback and set when the dialog has been filled in. If the action opened no
    // dialog, it stays false and the check at the end fails.
    auto answered = std::make_shared<bool>(false);
    whenModal<ConversionDialog>([format, quality, answered](ConversionDialog *dialog) {
        auto *box = dialog->findChild<QComboBox *>(QStringLiteral("formatBox"));
        // Looks the entry up by its stored value, so the order of formats in the box does not
        // matter.
        box->setCurrentIndex(box->findData(int(format)));
        // The default of -1 leaves the dialog's own quality alone; 0 is a value to be set.
        if (quality >= 0)
            dialog->findChild<QSpinBox *>(QStringLiteral("qualityBox"))->setValue(quality);
        *answered = true;
        dialog->accept();
    });
    window.findChild<QAction *>(QStringLiteral("actionConversion"))->trigger();
    QVERIFY(*answered);
}

} // namespace

class TestUiConvert : public WindowSuite
{
    Q_OBJECT
    QTemporaryDir m_data;

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips all the tests of the suite, since each one makes its songs
        // with ffmpeg.
        if (!ffmpegAvailable())
            QSKIP("the ffmpeg command makes and checks the files; it is not installed");
        // The devices' choices go to a data folder of the suite's own.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    }
    void cleanupTestCase() { qunsetenv("XDG_DATA_HOME"); }

    void losslessSongsArriveConverted_data()
    {
        QTest::addColumn<ConvertFormat>("format");
        QTest::addColumn<QString>("codec");
        QTest::newRow("mp3") << ConvertFormat::Mp3 << "mp3";
        QTest::newRow("aac") << ConvertFormat::Aac << "aac";
        QTest::newRow("opus") << ConvertFormat::Opus << "opus";
    }
    void losslessSongsArriveConverted()
    {
        QFETCH(ConvertFormat, format);
        QFETCH(QString, codec);
        TestDir local;
        TestDir device;
        const QByteArray cover = pngPicture(32);
        struct Source
        {
            QString file;
            QStringList codec;
        };
        // Three lossless codecs in three containers, which must be converted, and one lossy song,
        // which must arrive byte for byte.
        const QList<Source> sources = {{"one.flac", {"-c:a", "flac"}},
                                       {"two.m4a", {"-c:a", "alac"}},
                                       {"three.wav", {"-c:a", "pcm_s16le"}},
                                       {"keep.mp3", {"-c:a", "libmp3lame"}}};
        QMap<QString, double> lengths;
        for (const Source &source : sources) {
            const QString path = local.filePath(source.file);
            QVERIFY(makeTone(path, {2.5, 44100, 2, source.codec}));
            QMap<QString, QString> tags = richTags();
            // The title is the file's stem, which lets a converted file be matched to its source
            // although the extension changes.
            tags[QStringLiteral("TITLE")] = source.file.section(QLatin1Char('.'), 0, 0);
            QVERIFY(writeRichTags(path, tags, cover));
            // The source's own decoded length is the reference for the converted file, not the
            // nominal 2.5 seconds.
            lengths[source.file.section(QLatin1Char('.'), 0, 0)] = decodedSeconds(path);
        }
        // The lyric file has to arrive under its own name although the song beside it changes its
        // extension.
        local.createFile(QStringLiteral("one.lrc"), "[00:01.00]one");
        // Read after tagging, so the comparison covers the tags as well as the sound.
        const QByteArray keptBytes = fileBytes(local.filePath(QStringLiteral("keep.mp3")));

        Tunebridge window;
        window.show();
        choose(window, LOCAL, local.path());
        choose(window, REMOTE, device.path());
        chooseConversion(window, format);
        QCOMPARE(markedFiles(window, LOCAL).size(), 4);

        const ConversionSetting setting{format};
        // Taken from the setting, so the expected names follow the program's own choice of
        // extension for the format.
        const QString ext = setting.extension();
        copyAll(window, LOCAL);
        QTRY_COMPARE(filesIn(device.path()),
                     (QStringList{"keep.mp3", "one.lrc", "one." + ext, "three." + ext, "two." + ext}));
        QCOMPARE(fileBytes(device.filePath(QStringLiteral("keep.mp3"))), keptBytes); // lossy: as it is
        for (const QString &stem : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}) {
            const QString file = device.filePath(stem + QLatin1Char('.') + ext);
            QCOMPARE(audioCodecOf(file), codec);
            const double seconds = decodedSeconds(file);
            // The 0.05 seconds leave room for the padding lossy codecs add, yet a song cut short
            // by more than that fails.
            QVERIFY2(qAbs(seconds - lengths.value(stem)) < 0.05,
                     qPrintable(QStringLiteral("%1: %2 s of %3 s").arg(stem).arg(seconds).arg(lengths.value(stem))));
            const QMap<QString, QString> tags = readRichTags(file);
            // The title is left out of the loop because it was replaced for each source; it is
            // compared with the stem afterwards.
            for (const QString &key : richTags().keys()) {
                if (key != QLatin1String("TITLE"))
                    QCOMPARE(tags.value(key), richTags().value(key));
            }
            QCOMPARE(tags.value(QStringLiteral("TITLE")), stem);
            QCOMPARE(readCover(file), cover);
        }
        // The device's rows describe its files; the songs count as present on both sides.
        QTRY_COMPARE(catalogueColumn(device.filePath(QStringLiteral("musicInfo.db")), QStringLiteral("fileName")),
                     (QStringList{"keep.mp3", "one." + ext, "three." + ext, "two." + ext}));
        QTRY_COMPARE(tableOf(window, REMOTE)->rowCount(), 4);
        // one.flac and its converted file have different names, so the two sides have to be
        // matched by tags for no marks to remain.
        QCOMPARE(markedFiles(window, LOCAL), QStringList());
        QCOMPARE(markedFiles(window, REMOTE), QStringList());

        // The same songs again: already there, nothing written twice.
        const auto report = answerCopyReport();
        copyAll(window, LOCAL);
        QTRY_VERIFY(!report->isEmpty());
        // Four counts the three converted songs and the MP3, but not the lyric file. The converted
        // ones must be recognised although no file of the source's name is on the device.
        QVERIFY2(report->contains(QStringLiteral("4 首已在目标位置")), qPrintable(*report));
        QCOMPARE(filesIn(device.path()),
                 (QStringList{"keep.mp3", "one.lrc", "one." + ext, "three." + ext, "two." + ext}));
    }

    void aFailedSongIsNamedAndTheRestGoOn()
    {
        TestDir local;
        TestDir device;
        QVERIFY(makeTone(local.filePath(QStringLiteral("good.flac")), {2.0, 44100, 2, {"-c:a", "flac"}}));
        QVERIFY(makeTone(local.filePath(QStringLiteral("cut.flac")), {6.0, 44100, 2, {"-c:a", "flac"}}));
        QMap<QString, QString> tags = richTags();
        QVERIFY(writeRichTags(local.filePath(QStringLiteral("good.flac")), tags));
        // A title of its own keeps the two files from counting as the same song.
        tags[QStringLiteral("TITLE")] = QStringLiteral("Cut");
        QVERIFY(writeRichTags(local.filePath(QStringLiteral("cut.flac")), tags));
        QByteArray cut = fileBytes(local.filePath(QStringLiteral("cut.flac")));
        // FLAC stores its metadata ahead of the audio, so cutting off the second half takes sound
        // away and the decoder meets an early end.
        cut.truncate(cut.size() / 2);
        local.createFile(QStringLiteral("cut.flac"), cut);

        Tunebridge window;
        window.show();
        choose(window, LOCAL, local.path());
        choose(window, REMOTE, device.path());
        chooseConversion(window, ConvertFormat::Mp3);
        const auto report = answerCopyReport();
        copyAll(window, LOCAL);
        QTRY_VERIFY(!report->isEmpty());
        // The match covers the heading, the count of 1 and the file's name, and stops at the dash
        // because the reason after it may vary.
        QVERIFY2(report->contains(QStringLiteral("未能复制：无法转换（1 首）\n  cut.flac — ")), qPrintable(*report));
        // Neither a partial cut.mp3 nor a hidden leftover may remain beside the song that went
        // through.
        QCOMPARE(filesIn(device.path()), QStringList{"good.mp3"});
    }

    // The status bar sizes a selection as a copy to the device writes it:
    // a lossless song at its converted size, said to be an estimate; a
    // lossy song, or any song while the device takes files as they are, at
    // its own size.
    void selectionSizedAsConverted_data()
    {
        QTest::addColumn<ConvertFormat>("format");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("estimated");
        QTest::newRow("flac to mp3") << ConvertFormat::Mp3 << "one.flac" << true;
        QTest::newRow("flac to opus") << ConvertFormat::Opus << "one.flac" << true;
        QTest::newRow("mp3 stays mp3") << ConvertFormat::Mp3 << "keep.mp3" << false;
        QTest::newRow("flac as it is") << ConvertFormat::None << "one.flac" << false;
    }
    void selectionSizedAsConverted()
    {
        QFETCH(ConvertFormat, format);
        QFETCH(QString, file);
        QFETCH(bool, estimated);
        TestDir local;
        TestDir device;
        // The same length goes into the tones and into the estimate, which is worked out from the
        // duration.
        constexpr double seconds = 20;
        QVERIFY(makeTone(local.filePath(QStringLiteral("one.flac")), {seconds, 44100, 2, {"-c:a", "flac"}}));
        QVERIFY(makeTone(local.filePath(QStringLiteral("keep.mp3")), {seconds, 44100, 2, {"-c:a", "libmp3lame"}}));
        const QByteArray lyrics = "[00:01.00]la";
        local.createFile(QStringLiteral("one.lrc"), lyrics); // a song without lyrics would be held back
        local.createFile(QStringLiteral("keep.lrc"), lyrics);
        Tunebridge window;
        window.show();
        choose(window, LOCAL, local.path());
        choose(window, REMOTE, device.path());
        chooseConversion(window, format);

        const qint64 own = QFileInfo(local.filePath(file)).size();
        const qint64 audio = estimated ? estimatedConvertedBytes(seconds, own, ConversionSetting{format}) : own;
        // Checks the row itself: an estimate equal to the file's own size could not show which of
        // the two the label used.
        QVERIFY(audio > 0 && (audio != own) == estimated);
        // The lyric file's 12 bytes are added in both cases, as it is copied unchanged.
        const qint64 bytes = audio + lyrics.size();
        const QString size = estimated ? QStringLiteral("约 ") + windowSize(bytes) : windowSize(bytes);
        QTableWidget *table = tableOf(window, LOCAL);
        int row = -1;
        for (int r = 0; r < table->rowCount(); ++r) {
            // The row is found by file name, since the table's order is not given.
            if (table->item(r, 0)->data(RowData::FileName).toString() == file)
                row = r;
        }
        QVERIFY(row >= 0);
        table->selectRow(row);
        // The expected text stops before the amount of free room, which depends on the machine.
        const QString head = QStringLiteral("已选 1 首，%1；设备剩余 ").arg(size);
        QTRY_VERIFY2(selectionInfo(window).startsWith(head),
                     qPrintable(selectionInfo(window) + QStringLiteral(" / ") + head));
    }

    void cancelLeavesNoPartOfASong()
    {
        TestDir local;
        TestDir device;
        for (const QString &name : {QStringLiteral("a.flac"), QStringLiteral("b.flac"), QStringLiteral("c.flac")}) {
            // Four minutes of sound per song, so that the conversion is still running when Cancel
            // arrives.
            QVERIFY(makeTone(local.filePath(name), {240.0, 44100, 2, {"-c:a", "flac"}}));
            QMap<QString, QString> tags = richTags();
            tags[QStringLiteral("TITLE")] = name;
            QVERIFY(writeRichTags(local.filePath(name), tags));
        }
        Tunebridge window;
        window.show();
        choose(window, LOCAL, local.path());
        choose(window, REMOTE, device.path());
        chooseConversion(window, ConvertFormat::Mp3, 0);
        // Cancel once the progress window shows the conversion.
        whenFound<QProgressDialog>(
            [] {
                // A progress window alone is not enough: its label has to speak of converting, so
                // that Cancel does not hit another stage of the copy.
                for (QProgressDialog *dialog : topLevelsOf<QProgressDialog>(true)) {
                    if (dialog->labelText().contains(QStringLiteral("正在转换")))
                        return dialog;
                }
                // The cast gives both returns the same type, which a lambda without a declared
                // return type requires.
                return static_cast<QProgressDialog *>(nullptr);
            },
            [](QProgressDialog *dialog) { dialog->cancel(); }, 20, 60000);
        const auto report = answerCopyReport();
        copyAll(window, LOCAL);
        QTRY_VERIFY_WITH_TIMEOUT(!report->isEmpty(), 30000);
        QVERIFY2(report->contains(QStringLiteral("取消")), qPrintable(*report));
        // Cancel comes during the first conversion, so not even one finished song is expected, nor
        // a hidden partial file.
        QCOMPARE(filesIn(device.path()), QStringList());
        // The converter's working files start with a dot, so the Hidden flag is needed for them to
        // be listed at all.
        QVERIFY(QDir(QDir::tempPath()).entryList({QStringLiteral(".tunebridge-convert-*")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
    }
};

QTEST_MAIN(TestUiConvert)
#include "tst_ui_convert.moc"
