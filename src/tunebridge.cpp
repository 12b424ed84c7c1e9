#include "tunebridge.h"

#include "core/catalogue.h"
#include "core/comparison.h"
#include "core/copyengine.h"
#include "core/duplicates.h"
#include "core/filenames.h"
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
#include <QHelpEvent>
#include <QHeaderView>
#include <QIcon>
#include <QJsonObject>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QItemSelection>
#include <QMessageBox>
#include <QPainter>
#include <QProgressDialog>
#include <QSqlError>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QToolTip>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

namespace {

// How often a long scan or copy lets the event loop paint.
constexpr qint64 paintIntervalMs = 100;

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

pathType otherSide(pathType side)
{
    return side == LOCAL ? REMOTE : LOCAL;
}

// The user's number format; the C locale of a bare environment groups no digits.
QLocale numberLocale()
{
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}

// Marks the title cell of a row whose song the other side lacks: a bar in a
// colour that reads on light and dark palettes alike, and a tooltip. Asks
// the window for every painted row, so a mark follows its row when the
// rows move.
class MissingMarkDelegate : public QStyledItemDelegate
{
public:
    MissingMarkDelegate(const Tunebridge *window, pathType side, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_window(window)
        , m_side(side)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!m_window->lacksOnOtherSide(m_side, index.row())) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The cell's background under the bar, the bar, then the cell moved
        // right by the bar's width so the text stays whole.
        constexpr int barWidth = 5;
        QStyleOptionViewItem panel = option;
        initStyleOption(&panel, index);
        QStyle *style = panel.widget ? panel.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, panel.widget);
        painter->fillRect(QRect(option.rect.left(), option.rect.top(), barWidth, option.rect.height()),
                          QColor(0xf3, 0x9c, 0x12));
        QStyleOptionViewItem rest = option;
        rest.rect.setLeft(option.rect.left() + barWidth + 1);
        QStyledItemDelegate::paint(painter, rest, index);
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        const QString mark = event->type() == QEvent::ToolTip ? m_window->missingMark(m_side, index.row()) : QString();
        if (mark.isEmpty())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString own = index.data(Qt::ToolTipRole).toString();
        QToolTip::showText(event->globalPos(), own.isEmpty() ? mark : mark + QLatin1Char('\n') + own, view);
        return true;
    }

private:
    const Tunebridge *m_window;
    pathType m_side;
};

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

    // Permanent, so that a passing message (after a copy) hides none of them.
    for (const char *name : {"folderInfoLocal", "folderInfoRemote", "selectionInfo"}) {
        auto *label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        label->setContentsMargins(10, 0, 10, 0);
        ui.statusBar->addPermanentWidget(label);
    }
    selectionTimer.setSingleShot(true);
    selectionTimer.setInterval(150);
    connect(&selectionTimer, &QTimer::timeout, this, &Tunebridge::updateSelectionInfo);
    sizingTimer.setSingleShot(true);
    sizingTimer.setInterval(0);
    connect(&sizingTimer, &QTimer::timeout, this, &Tunebridge::sizeSelectionSlice);
    for (pathType side : {LOCAL, REMOTE}) {
        QTableWidget *table = tableOf(side);
        table->setItemDelegateForColumn(0, new MissingMarkDelegate(this, side, table));
        connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, side] { selectionChanged(side); });
    }
    updateStatus();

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
        updateStatus();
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

// One label per side: its songs, how many of them are shown, how many the
// other side lacks; the folder itself in the tooltip.
void Tunebridge::updateFolderInfo(pathType side)
{
    auto *label = findChild<QLabel *>(side == LOCAL ? QStringLiteral("folderInfoLocal")
                                                    : QStringLiteral("folderInfoRemote"));
    QLabel *heading = side == LOCAL ? ui.localText : ui.RemoteText;
    const QString &path = pathOf(side);
    if (path.isEmpty()) {
        const QString none = side == LOCAL ? tr("本地：未选择文件夹") : tr("设备：未选择文件夹");
        if (label) {
            label->setText(none);
            label->setToolTip(none);
        }
        heading->setToolTip(none);
        return;
    }
    const QLocale locale = numberLocale();
    const int shown = tableOf(side)->rowCount();
    const int total = qMax(keysOf(side).rows(), shown);
    const QString all = locale.toString(total);
    const QString part = locale.toString(shown);
    const QString missing = locale.toString(rowsMissingOnOtherSide(side));
    QString text;
    if (side == LOCAL) {
        if (!comparing())
            text = shown == total ? tr("本地：%1 首歌曲").arg(all) : tr("本地：显示 %1 首，共 %2 首歌曲").arg(part, all);
        else if (shown == total)
            text = tr("本地：%1 首歌曲，%2 首设备上没有").arg(all, missing);
        else
            text = tr("本地：显示 %1 首，共 %2 首歌曲，%3 首设备上没有").arg(part, all, missing);
    } else {
        if (!comparing())
            text = shown == total ? tr("设备：%1 首歌曲").arg(all) : tr("设备：显示 %1 首，共 %2 首歌曲").arg(part, all);
        else if (shown == total)
            text = tr("设备：%1 首歌曲，%2 首本地没有").arg(all, missing);
        else
            text = tr("设备：显示 %1 首，共 %2 首歌曲，%3 首本地没有").arg(part, all, missing);
    }
    const QString folder = side == LOCAL ? tr("本地文件夹：%1").arg(QDir::toNativeSeparators(path))
                                         : tr("设备文件夹：%1").arg(QDir::toNativeSeparators(path));
    if (label) {
        label->setText(text);
        label->setToolTip(folder);
    }
    heading->setToolTip(folder);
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
    const pathType side = table == ui.tableWidgetLocal ? LOCAL : REMOTE;
    const SongKeys *other = showsOnlyMissing(side) ? &keysOf(otherSide(side)) : nullptr;
    int r = 0;
    while (r < rows && query.next()) {
        if (other) {
            const quint64 key = songKey(query.value(0).toString(), query.value(1).toString());
            if (key == 0 || other->contains(key))
                continue;
        }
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
    if (other)
        table->setRowCount(r); // the rows the other side has were skipped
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
    updateComparison(side);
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
    updateStatus();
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

void Tunebridge::copyMusic(QString sourceFolder, QList<QString> names, QString targetFolder) const
{
    if (sourceFolder.isEmpty() || names.isEmpty() || targetFolder.isEmpty())
        return;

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

    const CopyPlan plan =
        planCopy({sourceFolder, names, targetFolder, currentSettings.ignoreLyric}, [&](int done, int total) {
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
        return;
    }

    const qint64 available = freeSpaceFor(targetFolder);
    if (plan.bytesNeeded > 0 && available >= 0 && plan.bytesNeeded > available) {
        const auto answer = QMessageBox::warning(
            nullptr, tr("空间不足"),
            tr("要复制的文件需要 %1 MB，目标位置只有 %2 MB 可用空间。\n仍然开始复制吗？")
                .arg(megabytes(plan.bytesNeeded), megabytes(available)),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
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

void Tunebridge::on_copyToRemote_clicked()
{
    if (pathLocal.isEmpty()) {
        showNoFolderError();
        return;
    }
    copyMusic(pathLocal, getSelectedMusic(LOCAL), pathRemote);
    getMusic(REMOTE);
}

void Tunebridge::on_copyToLocal_clicked()
{
    if (pathRemote.isEmpty()) {
        showNoFolderError();
        return;
    }
    copyMusic(pathRemote, getSelectedMusic(REMOTE), pathLocal);
    getMusic(LOCAL);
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

void Tunebridge::updateComparison(pathType side)
{
    SongKeys fresh;
    if (!pathOf(side).isEmpty())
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
    selectionTimer.start();
}

// Shows the side again as the user asked for it: the search text, if any,
// else the whole catalogue; neither scans the folder.
void Tunebridge::refillShown(pathType side)
{
    if (pathOf(side).isEmpty()) {
        updateStatus();
        return;
    }
    const QString text = (side == LOCAL ? ui.searchLocal : ui.searchRemote)->text();
    if (text.isEmpty())
        showMusic(side);
    else
        searchMusic(side, text);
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
    const int rows = table->rowCount();
    const int lastColumn = table->columnCount() - 1;
    QItemSelection selection;
    int first = -1;
    for (int row = 0; row <= rows; ++row) {
        const bool missing = row < rows && lacksOnOtherSide(side, row);
        if (missing && first < 0) {
            first = row;
        } else if (!missing && first >= 0) {
            selection.append(QItemSelectionRange(model->index(first, 0), model->index(row - 1, lastColumn)));
            first = -1;
        }
    }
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

void Tunebridge::selectionChanged(pathType side)
{
    selectionSide = side;
    sizingTimer.stop(); // its rows are no longer the selection
    selectionTimer.start();
}

// The selection's songs (rows), the size of their files and the room left
// where a copy of them would go. The files are sized a slice per turn of
// the event loop, so that select-all of a large table keeps the window live.
void Tunebridge::updateSelectionInfo()
{
    auto *label = findChild<QLabel *>(QStringLiteral("selectionInfo"));
    if (!label)
        return;
    sizingTimer.stop();
    pathType side = selectionSide;
    if (!tableOf(side)->selectionModel()->hasSelection())
        side = otherSide(side);
    QItemSelectionModel *selectionModel = tableOf(side)->selectionModel();
    if (!selectionModel->hasSelection()) {
        label->clear();
        return;
    }
    // A row counts once, whichever of its cells are selected.
    QList<QPair<int, int>> spans;
    const QItemSelection selection = selectionModel->selection();
    for (const QItemSelectionRange &range : selection)
        spans.append({range.top(), range.bottom()});
    std::sort(spans.begin(), spans.end());
    sizing = SelectionSizing();
    sizing.side = side;
    for (const auto &[top, bottom] : spans) {
        if (!sizing.rows.isEmpty() && top <= sizing.rows.last().second + 1) {
            sizing.rows.last().second = qMax(sizing.rows.last().second, bottom);
            continue;
        }
        sizing.rows.append({top, bottom});
    }
    for (const auto &[top, bottom] : std::as_const(sizing.rows))
        sizing.songs += bottom - top + 1;
    sizing.row = sizing.rows.first().first;
    label->setText(tr("已选 %1 首，正在计算大小…").arg(numberLocale().toString(sizing.songs)));
    sizeSelectionSlice();
}

void Tunebridge::sizeSelectionSlice()
{
    constexpr int rowsPerSlice = 5000;
    const QTableWidget *table = tableOf(sizing.side);
    const QString &folder = pathOf(sizing.side);
    for (int done = 0; done < rowsPerSlice && sizing.span < sizing.rows.size(); ++done) {
        const QTableWidgetItem *item = table->item(sizing.row, 0);
        struct stat info {};
        if (item && !folder.isEmpty()
            && ::stat(filePathBytes(folder, item->data(RowData::FileName).toString()).constData(), &info) == 0)
            sizing.bytes += info.st_size;
        if (++sizing.row > sizing.rows.at(sizing.span).second && ++sizing.span < sizing.rows.size())
            sizing.row = sizing.rows.at(sizing.span).first;
    }
    if (sizing.span < sizing.rows.size()) {
        sizingTimer.start();
        return;
    }
    auto *label = findChild<QLabel *>(QStringLiteral("selectionInfo"));
    const pathType side = sizing.side;
    const qint64 songs = sizing.songs;
    const qint64 bytes = sizing.bytes;
    const QLocale locale = numberLocale();
    const QString count = locale.toString(songs);
    const QString size = locale.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
    const qint64 free = freeSpaceFor(pathOf(otherSide(side)));
    if (free < 0) {
        label->setText(tr("已选 %1 首，%2").arg(count, size));
        return;
    }
    const QString room = locale.formattedDataSize(free, 1, QLocale::DataSizeTraditionalFormat);
    label->setText(side == LOCAL ? tr("已选 %1 首，%2；设备剩余 %3").arg(count, size, room)
                                 : tr("已选 %1 首，%2；本地剩余 %3").arg(count, size, room));
}
