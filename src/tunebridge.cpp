#include "tunebridge.h"

#include "core/catalogue.h"
#include "core/copyengine.h"
#include "core/duplicates.h"
#include "core/folderscan.h"
#include "core/log.h"
#include "core/settingsfile.h"
#include "dialogs/aboutpage.h"
#include "dialogs/copyresult.h"
#include "dialogs/showdupe.h"
#include "rowdata.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QJsonObject>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSqlError>
#include <QStatusBar>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <cstdlib>
#include <ctime>

namespace {

// How often a long scan or copy lets the event loop paint.
constexpr qint64 paintIntervalMs = 100;

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

} // namespace

Tunebridge::Tunebridge(QWidget *parent)
    : QMainWindow(parent)
{
    currentSettings.ignoreLyric = false;
    currentSettings.sortBy = 1;
    currentSettings.language.clear();

    ui.setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/Tunebridge.ico")));

    dbLocal = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("musicInfoLocal"));
    dbRemote = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("musicInfoRemote"));
    queryLocal = QSqlQuery(dbLocal);
    queryRemote = QSqlQuery(dbRemote);

    ui.tableWidgetLocal->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui.tableWidgetRemote->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    for (pathType side : {LOCAL, REMOTE}) {
        auto *label = new QLabel(this);
        label->setObjectName(side == LOCAL ? QStringLiteral("folderInfoLocal") : QStringLiteral("folderInfoRemote"));
        ui.statusBar->addWidget(label, 1);
        updateFolderInfo(side);
    }

    const SettingsFileRead read = readSettingsFile();
    if (read.status == SettingsFileRead::Ok) {
        settingsDoc = read.document;
        currentSettings = read.values;
        applyLanguage(currentSettings.language, true);
    } else {
        applyToolkitLanguage(true); // the source texts are Chinese
    }
}

Tunebridge::~Tunebridge()
{
    if (dbLocal.isOpen())
        dbLocal.close();
    if (dbRemote.isOpen())
        dbRemote.close();
    QCoreApplication::removeTranslator(&translator);
    QCoreApplication::removeTranslator(&toolkitTranslator);
}

QString &Tunebridge::pathOf(pathType side)
{
    return side == LOCAL ? pathLocal : pathRemote;
}

QSqlDatabase &Tunebridge::databaseOf(pathType side)
{
    return side == LOCAL ? dbLocal : dbRemote;
}

QSqlQuery &Tunebridge::queryOf(pathType side)
{
    return side == LOCAL ? queryLocal : queryRemote;
}

QTableWidget *Tunebridge::tableOf(pathType side) const
{
    return side == LOCAL ? ui.tableWidgetLocal : ui.tableWidgetRemote;
}

void Tunebridge::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui.retranslateUi(this);
        updateFolderInfo(LOCAL);
        updateFolderInfo(REMOTE);
    }
    QMainWindow::changeEvent(event);
}

// Keeps one translator for the whole run, so every window and message box
// follows the chosen language, and switches it at once when it changes.
void Tunebridge::applyLanguage(const QString &language, bool atStartup)
{
    applyToolkitLanguage(language == QLatin1String("Chinese"));
    QCoreApplication::removeTranslator(&translator);
    const bool loaded = translator.load(translationResourceFor(language));
    if (atStartup)
        qDebug() << loaded;
    else if (!loaded)
        logLine(LogLevel::Warn) << "Translation not loaded for" << language;
    QCoreApplication::installTranslator(&translator);

    // The application delivers its own language-change events later; send
    // them now so the texts are right before this returns.
    QEvent change(QEvent::LanguageChange);
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        QCoreApplication::sendEvent(window, &change); // the main window among them
}

// The file chooser and the standard buttons come from Qt; without its own
// translation they would stay English in a Chinese window.
void Tunebridge::applyToolkitLanguage(bool chinese)
{
    QCoreApplication::removeTranslator(&toolkitTranslator);
    if (chinese
        && toolkitTranslator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&toolkitTranslator);
}

void Tunebridge::updateFolderInfo(pathType side)
{
    auto *label = findChild<QLabel *>(side == LOCAL ? QStringLiteral("folderInfoLocal")
                                                    : QStringLiteral("folderInfoRemote"));
    QLabel *heading = side == LOCAL ? ui.localText : ui.RemoteText;
    const QString &path = pathOf(side);
    if (path.isEmpty()) {
        const QString none = side == LOCAL ? tr("本地：未选择文件夹") : tr("设备：未选择文件夹");
        if (label)
            label->setText(none);
        heading->setToolTip(none);
        return;
    }
    const int songs = Catalogue(queryOf(side)).count();
    const QString text = side == LOCAL ? tr("本地：%1（%2 首歌曲）").arg(path).arg(songs)
                                       : tr("设备：%1（%2 首歌曲）").arg(path).arg(songs);
    if (label)
        label->setText(text);
    heading->setToolTip(text);
}

void Tunebridge::showNoFolderError()
{
    QMessageBox::critical(this, tr("错误"), tr("请先选择路径！"), QMessageBox::Ok);
}

void Tunebridge::openFolder(pathType side)
{
    const QString folder =
        QFileDialog::getExistingDirectory(nullptr, QString(), QString(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    const FolderId chosenId = folderIdentity(folder);

    QSqlDatabase &db = databaseOf(side);
    const QString previousName = db.databaseName();
    const bool wasOpen = db.isOpen();

    db.setDatabaseName(folder + QStringLiteral("/musicInfo.db"));
    bool opened = db.open();
    QString error = db.lastError().text();
    if (opened) {
        // SQLite opens lazily: read the schema so that a damaged file is
        // caught here, not halfway through a scan.
        QSqlQuery &query = queryOf(side);
        opened = query.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        if (!opened)
            error = query.lastError().text();
        query.finish();
    }
    if (!opened) {
        logLine(LogLevel::Warn) << "Error opening database:" << error.toUtf8();
        db.close();
        db.setDatabaseName(previousName);
        if (wasOpen)
            db.open();
        QMessageBox::critical(this, tr("无法打开音乐目录"),
                              tr("无法打开或创建文件夹 %1 中的音乐目录 musicInfo.db。\n\n%2\n\n该文件夹未被选用。")
                                  .arg(QDir::toNativeSeparators(folder), error),
                              QMessageBox::Ok);
        return;
    }
    pathOf(side) = folder;
    (side == LOCAL ? folderIdLocal : folderIdRemote) = chosenId;
}

void Tunebridge::on_actionLocal_triggered(bool)
{
    openFolder(LOCAL);
    if (!pathLocal.isEmpty())
        getMusic(LOCAL);
}

void Tunebridge::on_actionRemote_triggered(bool)
{
    openFolder(REMOTE);
    if (!pathRemote.isEmpty())
        getMusic(REMOTE);
}

void Tunebridge::showLoading()
{
    loadingPage.showPage();
}

void Tunebridge::stopLoading()
{
    loadingPage.stopPage();
}

void Tunebridge::getMusic(pathType side)
{
    logLine(LogLevel::Info) << "Scanning started";
    const std::clock_t start = std::clock();
    const QString folder = pathOf(side);
    if (folder.isEmpty()) {
        logLine(LogLevel::Warn) << "No path selected";
        return;
    }
    showLoading();
    QCoreApplication::processEvents();

    Catalogue catalogue(queryOf(side));
    QElapsedTimer sincePaint;
    sincePaint.start();
    const ScanOutcome outcome = scanFolder(catalogue, folder, [&](int done, int total) {
        loadingPage.setProgress(done, total);
        if (done == 0 || sincePaint.elapsed() >= paintIntervalMs) {
            QCoreApplication::processEvents();
            sincePaint.restart();
        }
        return !loadingPage.cancelRequested();
    });

    showMusic(side);
    const std::clock_t end = std::clock();
    stopLoading();
    logLine(LogLevel::Info) << "Scanning finished in" << double(end - start) / 1000000.0 << "seconds";
    updateFolderInfo(side);

    // An unreadable folder is not an empty one: its catalogue is kept.
    if (!outcome.listingError.isEmpty()) {
        logLine(LogLevel::Warn) << "Cannot read folder" << folder << outcome.listingError;
        QMessageBox::critical(this, tr("无法读取文件夹"),
                              tr("无法读取文件夹 %1：%2\n\n音乐目录保持不变。")
                                  .arg(QDir::toNativeSeparators(folder), outcome.listingError),
                              QMessageBox::Ok);
    } else if (!outcome.writeError.isEmpty()) {
        logLine(LogLevel::Warn) << "Cannot update catalogue in" << folder << outcome.writeError;
        QMessageBox::warning(this, tr("无法更新音乐目录"),
                             tr("文件夹 %1 中的音乐目录 musicInfo.db 无法写入：%2\n\n表格中可能缺少新的歌曲。")
                                 .arg(QDir::toNativeSeparators(folder), outcome.writeError),
                             QMessageBox::Ok);
    }
}

void Tunebridge::fillRows(QTableWidget *table, QSqlQuery &query)
{
    const QVariant zero(0);
    const int rows = table->rowCount();
    int r = 0;
    while (r < rows && query.next()) {
        for (int k = 0; k < 6; ++k) {
            const QVariant value = query.value(k);
            if (value == zero && k != 0)
                continue;
            auto *item = new QTableWidgetItem(value == zero ? QString() : value.toString());
            if (k == 0) {
                item->setData(RowData::Title, value.toString());
                item->setData(RowData::Artist, query.value(1).toString());
                item->setData(RowData::FileName, query.value(6).toString());
            }
            table->setItem(r, k, item);
        }
        ++r;
    }
    query.finish();
}

void Tunebridge::showMusic(pathType side)
{
    QSqlQuery &query = queryOf(side);
    Catalogue catalogue(query);
    const int n = catalogue.count();
    catalogue.selectAllSorted(currentSettings.sortBy);

    QTableWidget *table = tableOf(side);
    table->setUpdatesEnabled(false);
    table->clearContents();
    table->setRowCount(n);
    fillRows(table, query);
    table->setUpdatesEnabled(true);
}

void Tunebridge::searchMusic(pathType side, QString text)
{
    if (text.isEmpty()) {
        getMusic(side);
        return;
    }
    QSqlQuery &query = queryOf(side);
    Catalogue catalogue(query);
    QTableWidget *table = tableOf(side);
    table->setUpdatesEnabled(false);
    table->clearContents();
    table->setRowCount(catalogue.countMatching(text));
    catalogue.selectMatching(text);
    fillRows(table, query);
    table->setUpdatesEnabled(true);
}

void Tunebridge::on_refreshLocal_clicked()
{
    getMusic(LOCAL);
}

void Tunebridge::on_refreshRemote_clicked()
{
    getMusic(REMOTE);
}

void Tunebridge::on_searchLocal_returnPressed()
{
    searchMusic(LOCAL, ui.searchLocal->text());
}

void Tunebridge::on_searchRemote_returnPressed()
{
    searchMusic(REMOTE, ui.searchRemote->text());
}

QList<QString> Tunebridge::getSelectedMusic(pathType side)
{
    QTableWidget *table = tableOf(side);
    const int rows = table->rowCount();
    if (rows == 0)
        return {};
    QList<QPair<QString, QString>> pairs;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *title = table->item(row, 0);
        if (!title || !title->isSelected())
            continue;
        const QTableWidgetItem *artist = table->item(row, 1);
        pairs.append({title->text(), artist ? artist->text() : QString()});
    }
    if (pairs.isEmpty())
        return {};
    return Catalogue(queryOf(side)).fileNamesForPairs(pairs);
}

FolderId Tunebridge::folderIdFor(const QString &folder) const
{
    return folder == pathLocal ? folderIdLocal : folder == pathRemote ? folderIdRemote : FolderId();
}

int Tunebridge::copyMusic(QString sourceFolder, QList<QString> names, QString targetFolder) const
{
    if (sourceFolder.isEmpty() || names.isEmpty() || targetFolder.isEmpty())
        return 0;

    // One progress window for looking at the songs (tag reads, slow on a
    // device) and for copying them.
    QProgressDialog progress(tr("正在检查要复制的歌曲…"), tr("取消"), 0, int(names.size()));
    progress.setWindowTitle(tr("复制"));
    progress.setWindowIcon(QIcon(QStringLiteral(":/Tunebridge.ico")));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(500);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    QElapsedTimer sincePaint;
    sincePaint.start();
    auto paintNow = [&](int done, int total) {
        return done == 0 || done == total || sincePaint.elapsed() >= paintIntervalMs;
    };

    CopyRequest request;
    request.sourceFolder = sourceFolder;
    request.names = names;
    request.targetFolder = targetFolder;
    request.ignoreLyric = currentSettings.ignoreLyric;
    request.sourceId = folderIdFor(sourceFolder);
    request.targetId = folderIdFor(targetFolder);
    request.toDevice = targetFolder == pathRemote;
    // Tag reads run on helper threads and this polls several times a
    // second, so Cancel answers even while one file takes TagLib seconds.
    const CopyPlan plan = planCopy(request, [&](int done, int total) {
            if (paintNow(done, total)) {
                progress.setValue(done);
                QCoreApplication::processEvents();
                sincePaint.restart();
            }
            return !progress.wasCanceled();
        });
    progress.reset();
    if (plan.cancelled) {
        // Nothing was written; the report says so like any other cancel.
        CopyOutcome none;
        none.cancelled = true;
        none.notReached = int(names.size());
        showCopyReport(copyReportText(none));
        return 0;
    }

    const qint64 available = freeSpaceFor(targetFolder);
    if (plan.bytesNeeded > 0 && available >= 0 && plan.bytesNeeded > available) {
        const auto answer = QMessageBox::warning(
            nullptr, tr("空间不足"),
            tr("要复制的文件需要 %1 MB，目标位置只有 %2 MB 可用空间。\n仍然开始复制吗？")
                .arg(megabytes(plan.bytesNeeded), megabytes(available)),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return 0;
    }

    progress.setRange(0, int(plan.items.size()));
    sincePaint.restart();
    const CopyOutcome outcome = executeCopy(plan, [&](int done, int total, const QString &name) {
        if (paintNow(done, total)) {
            if (done < total)
                progress.setLabelText(tr("正在复制 %1（%2 / %3）").arg(name).arg(done + 1).arg(total));
            progress.setValue(done);
            QCoreApplication::processEvents();
            sincePaint.restart();
        }
        return !progress.wasCanceled();
    });
    progress.close();

    showCopyReport(copyReportText(outcome));
    return outcome.copied;
}

void Tunebridge::showCopyReport(const QString &report) const
{
    if (report.isEmpty())
        return;
    auto *window = new CopyResult(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose); // also when closed by its title bar
    window->setText(report);
    window->exec();
}

// Both copy buttons: the selection of one side into the other side's folder.
void Tunebridge::copySelection(pathType from)
{
    const pathType to = from == LOCAL ? REMOTE : LOCAL;
    if (pathOf(from).isEmpty()) {
        showNoFolderError();
        return;
    }
    if (pathOf(to).isEmpty()) {
        QMessageBox::critical(this, tr("错误"),
                              to == REMOTE ? tr("请先选择设备文件夹，再复制到设备。")
                                           : tr("请先选择本地文件夹，再复制到本地。"),
                              QMessageBox::Ok);
        return;
    }
    const QList<QString> names = getSelectedMusic(from);
    if (names.isEmpty()) {
        // Nothing to copy and nothing changed on the other side: no rescan.
        statusBar()->showMessage(tr("没有选中要复制的歌曲。"));
        return;
    }
    const int copied = copyMusic(pathOf(from), names, pathOf(to));
    // A target folder that went away (an unmounted device) is not scanned:
    // its catalogue would be written into whatever the path leads to now.
    if (folderIdentity(pathOf(to)) == (to == LOCAL ? folderIdLocal : folderIdRemote))
        getMusic(to);
    statusBar()->showMessage(tr("已复制 %1 首歌曲，%2 首未复制。").arg(copied).arg(names.size() - copied));
}

void Tunebridge::on_copyToRemote_clicked()
{
    copySelection(LOCAL);
}

void Tunebridge::on_copyToLocal_clicked()
{
    copySelection(REMOTE);
}

QList<QString> Tunebridge::getDuplicatedMusic(pathType side)
{
    const QString folder = pathOf(side);
    if (folder.isEmpty()) {
        logLine(LogLevel::Warn) << "No path selected";
        showNoFolderError();
        return {};
    }
    ShowDupe window(nullptr);
    const QStringList found = duplicateFileNames(Catalogue(queryOf(side)).rowsForDuplicates());
    for (const QString &name : found)
        logLine(LogLevel::Info) << "Found duplicated music named" << name << "at" << folder;
    for (const QString &name : found)
        window.add(name);
    window.exec();
    return found;
}

void Tunebridge::on_actionDupeLocal_triggered(bool)
{
    getDuplicatedMusic(LOCAL);
}

void Tunebridge::on_actionDupeRemote_triggered(bool)
{
    getDuplicatedMusic(REMOTE);
}

void Tunebridge::on_actionSettings_triggered(bool)
{
    showSettings();
}

void Tunebridge::showSettings()
{
    auto *window = new Settings(nullptr);
    // Cancel and the title bar only close the window; release it then.
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, SIGNAL(confirmPressed(Settings::set)), this, SLOT(saveSettings(Settings::set)));
    window->show();
}

QString Tunebridge::getLanguage() const
{
    return currentSettings.language;
}

void Tunebridge::saveSettings(Settings::set settings)
{
    const int previousSortBy = currentSettings.sortBy;
    currentSettings.ignoreLyric = settings.ignoreLyric;
    currentSettings.sortBy = settings.sortBy;

    if (previousSortBy != settings.sortBy) {
        getMusic(LOCAL);
        getMusic(REMOTE);
    }
    if (settings.language != currentSettings.language) {
        logLine(LogLevel::Info) << "Language changed to" << settings.language;
        currentSettings.language = settings.language;
        applyLanguage(settings.language, false);
    }
    logLine(LogLevel::Info) << "IgnoreLyric:" << settings.ignoreLyric;
    logLine(LogLevel::Info) << "SortBy:" << settings.sortBy;

    settingsDoc.setObject(QJsonDocument::fromJson(settingsJson(settings)).object());
    QString error;
    if (!writeSettingsFile(QString::fromLatin1(settingsFileName()), settings, &error)) {
        logLine(LogLevel::Warn) << "Error opening settings file";
        QMessageBox::critical(this, tr("无法保存设置"),
                              tr("无法写入设置文件 %1：%2\n\n新的设置在本次运行中仍然有效，原来的文件保持不变。")
                                  .arg(QFileInfo(QString::fromLatin1(settingsFileName())).absoluteFilePath(),
                                       error),
                              QMessageBox::Ok);
    }
}

void Tunebridge::on_actionAbout_triggered(bool)
{
    AboutPage about(nullptr);
    about.exec();
}

void Tunebridge::on_actionExit_triggered(bool)
{
    std::exit(0);
}
