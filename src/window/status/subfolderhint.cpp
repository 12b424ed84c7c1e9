#include "window/status/subfolderhint.h"

#include "window/wording/statustexts.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPromise>
#include <QToolButton>
#include <QThreadPool>
#include <memory>

SubfolderHint::SubfolderHint(pathType side, QGridLayout *grid, int row, int column, int entryLimit)
    : m_side(side)
    , m_entryLimit(entryLimit)
{
    m_line = new QWidget(grid->parentWidget());
    m_line->setObjectName(ofSide(side, QStringLiteral("subfolderHintLocal"), QStringLiteral("subfolderHintRemote")));
    auto *layout = new QHBoxLayout(m_line);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(m_line);
    m_label->setObjectName(
        ofSide(side, QStringLiteral("subfolderHintTextLocal"), QStringLiteral("subfolderHintTextRemote")));
    m_label->setWordWrap(true);
    m_include = new QToolButton(m_line);
    m_include->setObjectName(
        ofSide(side, QStringLiteral("includeSubfoldersLocal"), QStringLiteral("includeSubfoldersRemote")));
    connect(m_include, &QToolButton::clicked, this, &SubfolderHint::includeRequested);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_include);
    m_line->hide();
    grid->addWidget(m_line, row, column);
}

SubfolderHint::~SubfolderHint() = default;

void SubfolderHint::recount(const QString &folder, bool subfoldersIncluded)
{
    const quint64 generation = ++m_generation;
    m_found = SubfolderSongs();
    show();
    if (folder.isEmpty() || subfoldersIncluded)
        return;
    auto promise = std::make_shared<QPromise<SubfolderSongs>>();
    auto *watcher = new QFutureWatcher<SubfolderSongs>(this);
    connect(watcher, &QFutureWatcher<SubfolderSongs>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation || watcher->future().resultCount() == 0)
            return;
        m_found = watcher->future().result();
        show();
    });
    watcher->setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start([promise, folder, limit = m_entryLimit] {
        promise->addResult(countSongsInSubfolders(folder, limit));
        promise->finish();
    });
}

void SubfolderHint::countNow(const QString &folder, bool subfoldersIncluded)
{
    ++m_generation;
    m_found = folder.isEmpty() || subfoldersIncluded ? SubfolderSongs() : countSongsInSubfolders(folder, m_entryLimit);
    show();
}

QString SubfolderHint::text() const
{
    return m_line && !m_line->isHidden() && m_label ? m_label->text() : QString();
}

void SubfolderHint::show()
{
    if (!m_line)
        return;
    if (m_found.songs <= 0) {
        m_line->hide();
        return;
    }
    const QString text = StatusTexts::songsInSubfolders(m_found.songs, m_found.complete);
    m_label->setText(text);
    m_label->setToolTip(text + QLatin1Char('\n') + StatusTexts::songsInSubfoldersHelp());
    m_include->setText(QCoreApplication::translate("Tunebridge", "包括子文件夹"));
    m_include->setToolTip(StatusTexts::songsInSubfoldersHelp());
    m_line->show();
}
