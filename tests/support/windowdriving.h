#pragma once

#include "dialogs/copyresult.h"
#include "mainwindowdriving.h"
#include "tunebridge.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <utility>

// Drives the main window as a user does in the suites that walk a whole
// road (devices, phones, folders from elsewhere): folders through the real
// chooser, buttons clicked, and every modal window that comes up answered
// and kept, so that a box nobody expected is seen in the test's result
// instead of blocking it.
namespace windowdriving {

// Points what the application keeps (working copies, records, journals),
// the chooser's state and the working directory (settings.json) at `home`,
// with the settings given; child processes inherit all but the last two.
inline bool useHome(const QTemporaryDir &home, const QByteArray &settings)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.filePath(QStringLiteral("config")));
    QFile file(home.filePath(QStringLiteral("settings.json")));
    return QDir::setCurrent(home.path()) && file.open(QIODevice::WriteOnly) && file.write(settings) == settings.size();
}

// One column of every row of a catalogue file, sorted, read from a copy of
// it: no connection of the test's own touches the folder's file.
inline QStringList catalogueColumn(const QString &file, const QString &column = QStringLiteral("title"))
{
    QTemporaryDir dir;
    const QString copyPath = dir.filePath(QStringLiteral("copy.db"));
    if (!QFile::copy(file, copyPath))
        return {QStringLiteral("<no catalogue at %1>").arg(file)};
    QStringList values;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("testCatalogueColumn"));
        db.setDatabaseName(copyPath);
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("SELECT %1 FROM musicInfo").arg(column));
            while (query.next())
                values << query.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("testCatalogueColumn"));
    values.sort();
    return values;
}

// The benchmarks' name for tableOf().
inline QTableWidget *table(Tunebridge &window, pathType side)
{
    return tableOf(window, side);
}

inline QString folderInfo(Tunebridge &window, pathType side)
{
    return window.findChild<QLabel *>(side == LOCAL ? QStringLiteral("folderInfoLocal")
                                                    : QStringLiteral("folderInfoRemote"))
        ->text();
}

inline QString selectionInfo(Tunebridge &window)
{
    return window.findChild<QLabel *>(QStringLiteral("selectionInfo"))->text();
}

// The lines of a copy report that say a song did not arrive: every line but
// those of a song already there (the report's old words for it), a lyric
// file completed, a song renamed, or an interrupted copy finished.
inline QStringList failedLines(const QString &report)
{
    // The report's text: the summary, then each group's heading and its
    // lines indented. Songs that arrived (under another name too), were
    // there already or got their lyric file are not failures.
    QStringList out;
    QString heading;
    bool skipped = false;
    const QStringList lines = report.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (!line.startsWith(QLatin1String("  "))) {
            heading = line;
            skipped = heading.startsWith(QStringLiteral("已在目标位置，未复制"))
                || heading.startsWith(QStringLiteral("补上了歌词文件"))
                || heading.startsWith(QStringLiteral("以另一个名字复制"))
                || heading.startsWith(QStringLiteral("上次中断的复制留下的文件"));
        } else if (!skipped) {
            out << heading + QLatin1Char(' ') + line.trimmed();
        }
    }
    return out;
}

// Answers every modal window while alive: the directory chooser with the
// folder queued for it, message boxes (questions with the queued answers,
// No when none is queued; the others with their first button), the copy
// report with its button. What each said is kept, in order.
class ModalAnswers final
{
public:
    ModalAnswers()
    {
        m_clock.start();
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start();
    }
    ModalAnswers(const ModalAnswers &) = delete;
    ModalAnswers &operator=(const ModalAnswers &) = delete;

    void folderNext(const QString &folder) { m_folders << folder; }
    void answerNextQuestion(QMessageBox::StandardButton button) { m_questionAnswers << button; }
    // Run once, right after the next chooser is accepted and before the
    // window goes on with the folder it returns.
    void afterNextChooser(std::function<void()> then) { m_afterChooser = std::move(then); }

    // "title|text" of each message box, oldest first.
    QStringList boxes() const { return m_boxes; }
    QStringList reports() const { return m_reports; }
    QString lastReport() const { return m_reports.value(m_reports.size() - 1); }
    int choosersAnswered() const { return m_choosers; }
    // Milliseconds since this was made, now and when the last copy report came.
    qint64 now() const { return m_clock.elapsed(); }
    qint64 lastReportAt() const { return m_reportAt; }
    // When a scan's busy window last came up (a copy's rescan starts so).
    qint64 lastScanShownAt() const { return m_scanShownAt; }
    void clear()
    {
        m_boxes.clear();
        m_reports.clear();
    }

private:
    void answer()
    {
        QWidget *modal = QApplication::activeModalWidget();
        const bool scanning = modal && modal->inherits("LoadingPage");
        if (scanning && !m_scanShown)
            m_scanShownAt = m_clock.elapsed();
        m_scanShown = scanning;
        if (!modal || modal == m_answered)
            return;
        if (auto *chooser = qobject_cast<QFileDialog *>(modal)) {
            m_answered = chooser;
            ++m_choosers;
            if (m_folders.isEmpty()) {
                QMetaObject::invokeMethod(chooser, "reject", Qt::QueuedConnection);
                return;
            }
            chooser->setDirectory(m_folders.takeFirst());
            QMetaObject::invokeMethod(
                chooser,
                [chooser = QPointer<QFileDialog>(chooser), then = std::exchange(m_afterChooser, {})] {
                    if (chooser)
                        QMetaObject::invokeMethod(chooser, "accept");
                    if (then)
                        then();
                },
                Qt::QueuedConnection);
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            m_answered = box;
            m_boxes << box->windowTitle() + QLatin1Char('|') + box->text();
            QAbstractButton *button = nullptr;
            if (box->button(QMessageBox::No)) {
                button = box->button(m_questionAnswers.isEmpty() ? QMessageBox::No : m_questionAnswers.takeFirst());
            }
            if (!button && !box->buttons().isEmpty())
                button = box->buttons().constFirst();
            if (button)
                QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
            else
                QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
        } else if (auto *report = qobject_cast<CopyResult *>(modal)) {
            m_answered = report;
            m_reportAt = m_clock.elapsed();
            m_reports << report->text();
            QMetaObject::invokeMethod(report->findChild<QPushButton *>(QStringLiteral("pushButton")), "click",
                                      Qt::QueuedConnection);
        }
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_reportAt = -1;
    qint64 m_scanShownAt = -1;
    bool m_scanShown = false;
    QPointer<QWidget> m_answered; // answered already; waiting for it to close
    QStringList m_folders;
    QList<QMessageBox::StandardButton> m_questionAnswers;
    std::function<void()> m_afterChooser;
    QStringList m_boxes;
    QStringList m_reports;
    int m_choosers = 0;
};

// Chooses the side's folder through the menu and the real chooser: the
// window scans it as it does for a user.
inline void choose(Tunebridge &window, ModalAnswers &answers, pathType side, const QString &folder)
{
    answers.folderNext(folder);
    chooserAction(window, side)->trigger();
}

inline void refresh(Tunebridge &window, pathType side)
{
    window.findChild<QPushButton *>(side == LOCAL ? QStringLiteral("refreshLocal") : QStringLiteral("refreshRemote"))
        ->click();
}

// Selects every row of the side and presses its copy button.
inline void copyAll(Tunebridge &window, pathType from)
{
    tableOf(window, from)->selectAll();
    window.findChild<QPushButton *>(from == LOCAL ? QStringLiteral("copyToRemote") : QStringLiteral("copyToLocal"))
        ->click();
}

// Selects the rows whose title is in `titles` and presses the side's copy button.
inline void copyTitles(Tunebridge &window, pathType from, const QStringList &titles)
{
    QTableWidget *t = tableOf(window, from);
    t->clearSelection();
    for (int row = 0; row < t->rowCount(); ++row) {
        if (t->item(row, 0) && titles.contains(t->item(row, 0)->text()))
            t->selectionModel()->select(t->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    window.findChild<QPushButton *>(from == LOCAL ? QStringLiteral("copyToRemote") : QStringLiteral("copyToLocal"))
        ->click();
}

} // namespace windowdriving
