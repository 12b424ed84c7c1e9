#include "tunebridge.h"

#include "core/catalogue.h"
#include "core/comparison.h"
#include "core/copyengine.h"
#include "core/duplicates.h"
#include "core/folderscan.h"
#include "core/log.h"
#include "core/settingsfile.h"
#include "dialogs/aboutpage.h"
#include "dialogs/copyresult.h"
#include "dialogs/showdupe.h"
#include "rowdata.h"
#include "window/catalogueopen.h"
#include "window/keyboard.h"
#include "window/missingmarkdelegate.h"
#include "window/placement.h"
#include "window/recentfolders.h"
#include "window/recentfoldersmenu.h"
#include "window/selectioninfo.h"
#include "window/songtable.h"
#include "window/statustexts.h"
#include "window/tablefill.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QItemSelection>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStatusBar>
#include <array>
#include <QTableWidget>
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

    for (pathType side : {LOCAL, REMOTE})
        SongTable::setUp(tableOf(side));
    setColumnWidths();
    keyboard = std::make_unique<Keyboard>(ui, this);
    connect(keyboard.get(), &Keyboard::refreshRequested, this, &Tunebridge::refresh);
    recentMenu = new RecentFoldersMenu(ui.menu);
    ui.menu->insertMenu(ui.actionSettings, recentMenu);
    connect(recentMenu, &RecentFoldersMenu::folderChosen, this, &Tunebridge::openRecent);
    retranslateExtras();

    // Permanent, so that a passing message (after a copy) hides none of them.
    QLabel *label = nullptr;
    for (const char *name : {"folderInfoLocal", "folderInfoRemote", "selectionInfo"}) {
        label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        label->setContentsMargins(10, 0, 10, 0);
        ui.statusBar->addPermanentWidget(label);
    }
    selectionInfo = std::make_unique<SelectionInfo>(label, std::array<QTableWidget *, 2>{tableOf(LOCAL), tableOf(REMOTE)},
                                                    [this](pathType side) { return pathOf(side); });
    for (pathType side : {LOCAL, REMOTE}) {
        QTableWidget *table = tableOf(side);
        table->setItemDelegateForColumn(
            0, new MissingMarkDelegate([this, side](int row) { return lacksOnOtherSide(side, row); },
                                       [this, side](int row) { return missingMark(side, row); }, table));
    }
    updateStatus();

    const SettingsFileRead read = readSettingsFile();
    if (read.status == SettingsFileRead::Ok) {
        settingsDoc = read.document;
        currentSettings = read.values;
        language.apply(currentSettings.language, true);
    } else {
        language.applyToolkit(true); // the source texts are Chinese
    }
}

Tunebridge::~Tunebridge()
{
    if (dbLocal.isOpen())
        dbLocal.close();
    if (dbRemote.isOpen())
        dbRemote.close();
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

QLineEdit *Tunebridge::searchBoxOf(pathType side) const
{
    return side == LOCAL ? ui.searchLocal : ui.searchRemote;
}

void Tunebridge::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui.retranslateUi(this);
        retranslateExtras();
        setColumnWidths();
        updateStatus();
    }
    QMainWindow::changeEvent(event);
}

void Tunebridge::setColumnWidths()
{
    for (pathType side : {LOCAL, REMOTE})
        SongTable::sizeColumns(tableOf(side));
}

void Tunebridge::retranslateExtras()
{
    if (keyboard)
        keyboard->retranslate();
    if (recentMenu)
        recentMenu->retranslate();
}

void Tunebridge::openRecent(pathType side, const QString &folder)
{
    if (!QFileInfo(folder).isDir()) {
        QMessageBox::warning(this, tr("文件夹不存在"),
                             tr("文件夹 %1 不存在或当前无法访问（设备是否已连接？）。").arg(QDir::toNativeSeparators(folder)),
                             QMessageBox::Ok);
        return;
    }
    if (useFolder(side, folder))
        getMusic(side);
}

// One label per side: its songs, how many of them are shown, how many the
// other side lacks; the folder itself in the tooltip.
void Tunebridge::updateFolderInfo(pathType side)
{
    auto *label = findChild<QLabel *>(side == LOCAL ? QStringLiteral("folderInfoLocal")
                                                    : QStringLiteral("folderInfoRemote"));
    QLabel *heading = side == LOCAL ? ui.localText : ui.RemoteText;
    const QString &path = pathOf(side);
    const QString text = path.isEmpty() ? StatusTexts::noFolder(side)
                                        : StatusTexts::folderSummary(side, tableOf(side)->rowCount(), keysOf(side).rows(),
                                                                     rowsMissingOnOtherSide(side), comparing());
    const QString tip = path.isEmpty() ? text : StatusTexts::folderToolTip(side, path);
    if (label) {
        label->setText(text);
        label->setToolTip(tip);
    }
    heading->setToolTip(tip);
}

void Tunebridge::showNoFolderError()
{
    QMessageBox::critical(this, tr("错误"), tr("请先选择路径！"), QMessageBox::Ok);
}

void Tunebridge::openFolder(pathType side)
{
    const QString folder = QFileDialog::getExistingDirectory(
        nullptr, side == LOCAL ? tr("选择本地文件夹") : tr("选择设备文件夹"), QString(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    useFolder(side, folder);
}

// Opens the folder's catalogue for the side; on failure the side keeps what
// it had and the user is told why.
bool Tunebridge::useFolder(pathType side, const QString &folder)
{
    const FolderId chosenId = folderIdentity(folder);
    QString error;
    if (!openCatalogueIn(databaseOf(side), queryOf(side), folder, &error)) {
        logLine(LogLevel::Warn) << "Error opening database:" << error.toUtf8();
        QMessageBox::critical(this, tr("无法打开音乐目录"),
                              tr("Tunebridge 需要在文件夹 %1 中创建或写入它的音乐目录文件 musicInfo.db，但做不到："
                                 "该文件夹可能是只读的、您没有写入权限，或者这个文件已损坏。\n\n"
                                 "该文件夹未被选用。\n\n技术原因：%2")
                                  .arg(QDir::toNativeSeparators(folder), error),
                              QMessageBox::Ok);
        return false;
    }
    pathOf(side) = folder;
    (side == LOCAL ? folderIdLocal : folderIdRemote) = chosenId;
    RecentFolders::remember(side, folder);
    return true;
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
    centreOver(&loadingPage, this);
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
    loadingPage.setMessage(side == LOCAL ? tr("正在扫描本地文件夹 %1，请稍候…") : tr("正在扫描设备文件夹 %1，请稍候…"),
                           QDir::toNativeSeparators(folder));
    // The busy window takes the focus; give it back afterwards, so that a
    // keyboard user carries on where they were.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    showLoading();
    QCoreApplication::processEvents();

    Catalogue catalogue(queryOf(side));
    QElapsedTimer sincePaint;
    sincePaint.start();
    // The bar repaints at once when its value changes: once per paint
    // interval, not per file, or painting costs more than the reads.
    const ScanOutcome outcome =
        scanFolder(catalogue, folder, databaseOf(side).databaseName(), [&](int done, int total) {
            if (done == 0 || done == total || sincePaint.elapsed() >= paintIntervalMs) {
                loadingPage.setProgress(done, total);
                QCoreApplication::processEvents();
                sincePaint.restart();
            }
            return !loadingPage.cancelRequested();
        });

    // A catalogue that could not be read was not changed: the table keeps
    // what it shows.
    if (outcome.catalogueError.isEmpty())
        showMusic(side);
    const std::clock_t end = std::clock();
    stopLoading();
    if (focused && focused->window() == this) {
        activateWindow();
        focused->setFocus(Qt::OtherFocusReason);
    }
    logLine(LogLevel::Info) << "Scanning finished in" << double(end - start) / 1000000.0 << "seconds";

    if (!outcome.catalogueError.isEmpty()) {
        logLine(LogLevel::Warn) << "Cannot read catalogue in" << folder << outcome.catalogueError;
        QMessageBox::critical(this, tr("无法读取音乐目录"),
                              tr("无法读取文件夹 %1 中的音乐目录 musicInfo.db：%2\n\n音乐目录保持不变，请稍后刷新。")
                                  .arg(QDir::toNativeSeparators(folder), outcome.catalogueError),
                              QMessageBox::Ok);
    } else if (!outcome.listingError.isEmpty()) {
        // An unreadable folder is not an empty one: its catalogue is kept.
        logLine(LogLevel::Warn) << "Cannot read folder" << folder << outcome.listingError;
        QMessageBox::critical(this, tr("无法读取文件夹"),
                              tr("无法读取文件夹 %1：%2\n\n音乐目录保持不变。")
                                  .arg(QDir::toNativeSeparators(folder), outcome.listingError),
                              QMessageBox::Ok);
    } else if (!outcome.writeError.isEmpty()) {
        logLine(LogLevel::Warn) << "Cannot update catalogue in" << folder << outcome.writeError;
        QMessageBox::warning(this, tr("无法更新音乐目录"),
                             tr("Tunebridge 需要在文件夹 %1 中写入它的音乐目录文件 musicInfo.db，但无法写入："
                                "该文件夹或文件是只读的，或者您没有写入权限。\n\n"
                                "表格显示的是音乐目录原有的内容，可能缺少新的歌曲。\n\n技术原因：%2")
                                 .arg(QDir::toNativeSeparators(folder), outcome.writeError),
                             QMessageBox::Ok);
    }
}

// The side's whole catalogue, or the rows matching filter, in the order of
// the sort setting.
void Tunebridge::fillTable(pathType side, const QString &filter, SongKeys *keys)
{
    TableFill::fill(tableOf(side), queryOf(side), filter, currentSettings.sortBy, keys,
                    showsOnlyMissing(side) ? &keysOf(otherSide(side)) : nullptr);
}

// The search box keeps filtering after every rescan, so that the table
// always shows what the box says.
void Tunebridge::showMusic(pathType side)
{
    // A fill of the whole catalogue reads every row: the keys come along
    // instead of a second pass over the catalogue.
    SongKeys keys;
    const bool whole = searchBoxOf(side)->text().isEmpty();
    fillTable(side, searchBoxOf(side)->text(), &keys);
    updateComparison(side, whole ? &keys : nullptr);
}

void Tunebridge::searchMusic(pathType side, QString text)
{
    if (text.isEmpty()) {
        refresh(side);
        return;
    }
    fillTable(side, text);
    updateStatus();
}

void Tunebridge::refresh(pathType side)
{
    if (pathOf(side).isEmpty()) {
        statusBar()->showMessage(side == LOCAL ? tr("无法刷新：还没有选择本地文件夹（文件 › 打开文件夹 › 本地文件夹）。")
                                               : tr("无法刷新：还没有选择设备文件夹（文件 › 打开文件夹 › 设备文件夹）。"),
                                 10000);
    }
    getMusic(side);
}

void Tunebridge::on_refreshLocal_clicked()
{
    refresh(LOCAL);
}

void Tunebridge::on_refreshRemote_clicked()
{
    refresh(REMOTE);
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
    // A row counts when any of its cells is selected.
    QList<QPair<QString, QString>> pairs;
    QStringList ownFiles;
    for (const auto &[first, last] : RowRuns::selected(table)) {
        for (int row = first; row <= last; ++row) {
            const QTableWidgetItem *item = table->item(row, 0);
            if (!item)
                continue;
            const QString title = item->data(RowData::Title).toString();
            const QString artist = item->data(RowData::Artist).toString();
            // A song without tags is its own file: the empty pair would match
            // every untagged file of the folder.
            if (title.isEmpty() && artist.isEmpty())
                ownFiles.append(item->data(RowData::FileName).toString());
            else
                pairs.append({title, artist});
        }
    }
    QStringList names;
    if (!pairs.isEmpty())
        names = Catalogue(queryOf(side)).fileNamesForPairs(pairs);
    names += ownFiles;
    return names;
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
    centreOver(window, this);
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
    centreOver(&window, this);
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
    // A second window could later undo what the first one saved.
    if (settingsWindow) {
        settingsWindow->show();
        settingsWindow->raise();
        settingsWindow->activateWindow();
        return;
    }
    auto *window = new Settings(nullptr);
    // Cancel and the title bar only close the window; release it then.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->showLanguage(language.shown());
    connect(window, SIGNAL(confirmPressed(Settings::set)), this, SLOT(saveSettings(Settings::set)));
    centreOver(window, this);
    settingsWindow = window;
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
        language.apply(settings.language, false);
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
    centreOver(&about, this);
    about.exec();
}

void Tunebridge::on_actionExit_triggered(bool)
{
    std::exit(0);
}

SongKeys &Tunebridge::keysOf(pathType side)
{
    return side == LOCAL ? keysLocal : keysRemote;
}

const SongKeys &Tunebridge::keysOf(pathType side) const
{
    return side == LOCAL ? keysLocal : keysRemote;
}

bool Tunebridge::comparing() const
{
    return !pathLocal.isEmpty() && !pathRemote.isEmpty();
}

bool Tunebridge::showsOnlyMissing(pathType side) const
{
    return comparing() && (side == LOCAL ? ui.missingOnlyLocal : ui.missingOnlyRemote)->isChecked();
}

bool Tunebridge::lacksOnOtherSide(pathType side, int row) const
{
    if (!comparing())
        return false;
    const QTableWidgetItem *item = tableOf(side)->item(row, 0);
    if (!item)
        return false;
    const quint64 key = songKey(item->data(RowData::Title).toString(), item->data(RowData::Artist).toString());
    return key != 0 && !keysOf(otherSide(side)).contains(key);
}

QString Tunebridge::missingMark(pathType side, int row) const
{
    if (!lacksOnOtherSide(side, row))
        return {};
    return side == LOCAL ? tr("设备上没有") : tr("本地没有");
}

int Tunebridge::rowsMissingOnOtherSide(pathType side) const
{
    return side == LOCAL ? missingLocal : missingRemote;
}

void Tunebridge::updateComparison(pathType side, SongKeys *keys)
{
    SongKeys fresh;
    if (keys && !pathOf(side).isEmpty())
        fresh = std::move(*keys);
    else if (!pathOf(side).isEmpty())
        fresh.load(queryOf(side));
    const bool changed = fresh != keysOf(side);
    keysOf(side) = std::move(fresh);
    // One folder on both sides is one catalogue: the side not scanned now
    // would otherwise compare against its older reading.
    const pathType other = otherSide(side);
    const QString folder = QFileInfo(pathOf(side)).canonicalFilePath();
    if (!folder.isEmpty() && folder == QFileInfo(pathOf(other)).canonicalFilePath())
        keysOf(other) = keysOf(side);

    missingLocal = comparing() ? keysLocal.rowsMissingFrom(keysRemote) : 0;
    missingRemote = comparing() ? keysRemote.rowsMissingFrom(keysLocal) : 0;
    ui.tableWidgetLocal->viewport()->update();
    ui.tableWidgetRemote->viewport()->update();
    if (changed && showsOnlyMissing(other))
        refillShown(other); // its filter was built on this side's earlier songs
    updateStatus();
}

void Tunebridge::updateStatus()
{
    updateFolderInfo(LOCAL);
    updateFolderInfo(REMOTE);
    if (selectionInfo)
        selectionInfo->update();
}

// Shows the side again as the user asked for it: the search text, if any,
// else the whole catalogue; neither scans the folder.
void Tunebridge::refillShown(pathType side)
{
    if (pathOf(side).isEmpty()) {
        updateStatus();
        return;
    }
    fillTable(side, searchBoxOf(side)->text());
    updateStatus();
}

void Tunebridge::on_missingOnlyLocal_toggled(bool)
{
    refillShown(LOCAL);
}

void Tunebridge::on_missingOnlyRemote_toggled(bool)
{
    refillShown(REMOTE);
}

void Tunebridge::on_actionSelectMissingLocal_triggered(bool)
{
    selectMissing(LOCAL);
}

void Tunebridge::on_actionSelectMissingRemote_triggered(bool)
{
    selectMissing(REMOTE);
}

void Tunebridge::selectMissing(pathType side)
{
    if (!comparing()) {
        showNoFolderError();
        return;
    }
    QTableWidget *table = tableOf(side);
    QAbstractItemModel *model = table->model();
    const int lastColumn = table->columnCount() - 1;
    QItemSelection selection;
    const auto missing = [this, side](int row) { return lacksOnOtherSide(side, row); };
    for (const auto &[first, last] : RowRuns::where(table->rowCount(), missing))
        selection.append(QItemSelectionRange(model->index(first, 0), model->index(last, lastColumn)));
    QItemSelectionModel *selectionModel = table->selectionModel();
    // Replacing one selection of many ranges by another compares every
    // range with every other; from an empty selection it is one pass. The
    // view, while not updating, skips the region of every range (slow for
    // thousands of them) and repaints once instead. The ranges already span
    // every column: the Rows flag would merge each one into all before it.
    table->setUpdatesEnabled(false);
    if (selectionModel->hasSelection())
        selectionModel->clearSelection();
    selectionModel->select(selection, QItemSelectionModel::ClearAndSelect);
    table->setUpdatesEnabled(true);
    if (selection.isEmpty())
        statusBar()->showMessage(side == LOCAL ? tr("设备上已有本地列出的全部歌曲") : tr("本地已有设备上列出的全部歌曲"),
                                 10000);
}
