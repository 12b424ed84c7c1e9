/*
 * Fills a two-level tree with a copy's report and turns it back into plain text for the clipboard.
 * setReport builds the tree and stores the held-back count; text and selectedText read the
 * widgets, not the report, so what is copied is what is displayed. The button's count is worded in
 * retranslate, which therefore runs after each setReport as well as on a language change.
 */
#include "copyresult.h"

#include "window/wording/statustexts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QIcon>
#include <QStyle>
#include <QTreeWidgetItem>

namespace {

QString lineOf(const QTreeWidgetItem *item)
{
    // Having a parent is what marks a song line, so only headings stay flush left.
    return item->parent() ? QLatin1String("  ") + item->text(0) : item->text(0);
}

} // namespace

CopyResult::CopyResult(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/Tunebridge.ico")));
    ui.sendHeldBackButton->hide();

    m_copy = new QAction(this);
    m_copy->setShortcuts(QKeySequence::Copy);
    // The action belongs to the tree, so Ctrl+C works while the tree or a child of it has focus;
    // setReport gives it that focus.
    m_copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_copy, &QAction::triggered, this, &CopyResult::copyToClipboard);
    ui.reportTree->addAction(m_copy);
    ui.reportTree->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(ui.copyLinesButton, &QPushButton::clicked, this, &CopyResult::copyToClipboard);
    connect(ui.sendHeldBackButton, &QPushButton::clicked, this, [this] {
        // exec then returns 2, distinct from Rejected (0) and Accepted (1), and CopyFlow::copy
        // sends the held-back songs again with lyrics ignored.
        done(SendHeldBack);
        // Deferred, because the button's own click is still being handled.
        deleteLater();
    });
    retranslate();
}

CopyResult::~CopyResult() = default;

void CopyResult::setReport(const CopyReport &report)
{
    ui.summaryLabel->setText(report.summary);
    QFont bold = ui.summaryLabel->font();
    bold.setBold(true);
    ui.summaryLabel->setFont(bold);

    ui.reportTree->clear();
    const QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    const QIcon information = style()->standardIcon(QStyle::SP_MessageBoxInformation);
    QList<QTreeWidgetItem *> groups;
    for (const CopyReport::Group &group : report.groups) {
        auto *heading = new QTreeWidgetItem(QStringList{group.heading});
        heading->setIcon(0, group.problem ? warning : information);
        QFont font = heading->font(0);
        font.setBold(true);
        heading->setFont(0, font);
        QList<QTreeWidgetItem *> lines;
        lines.reserve(group.lines.size());
        for (const QString &line : group.lines)
            lines << new QTreeWidgetItem(QStringList{line});
        heading->addChildren(lines);
        groups << heading;
    }
    ui.reportTree->addTopLevelItems(groups);
    ui.reportTree->expandAll();
    // The first heading becomes current for the keyboard without being selected; were it selected,
    // a plain copy would take that group instead of the whole report.
    if (!groups.isEmpty())
        ui.reportTree->setCurrentItem(groups.first(), 0, QItemSelectionModel::NoUpdate);
    ui.reportTree->setFocus(Qt::OtherFocusReason);

    // Set before retranslate, which writes this number on the button.
    m_heldBack = int(report.heldForLyrics.size());
    ui.sendHeldBackButton->setVisible(m_heldBack > 0);
    retranslate();
}

QString CopyResult::text() const
{
    QString out = ui.summaryLabel->text() + QLatin1Char('\n');
    for (int g = 0; g < ui.reportTree->topLevelItemCount(); ++g) {
        const QTreeWidgetItem *group = ui.reportTree->topLevelItem(g);
        out += lineOf(group) + QLatin1Char('\n');
        for (int i = 0; i < group->childCount(); ++i)
            out += lineOf(group->child(i)) + QLatin1Char('\n');
    }
    return out;
}

QString CopyResult::selectedText() const
{
    QString out;
    for (int g = 0; g < ui.reportTree->topLevelItemCount(); ++g) {
        const QTreeWidgetItem *group = ui.reportTree->topLevelItem(g);
        const bool whole = group->isSelected();
        if (whole)
            out += lineOf(group) + QLatin1Char('\n');
        // A selected heading brings its lines whether or not they are selected too, and each is
        // added once: a heading with three lines gives four lines of text, even if one of the
        // three is also selected.
        for (int i = 0; i < group->childCount(); ++i) {
            if (whole || group->child(i)->isSelected())
                out += lineOf(group->child(i)) + QLatin1Char('\n');
        }
    }
    return out.isEmpty() ? text() : out;
}

void CopyResult::copyToClipboard()
{
    QApplication::clipboard()->setText(selectedText());
}

void CopyResult::retranslate()
{
    m_copy->setText(tr("复制(&C)"));
    ui.copyLinesButton->setToolTip(tr("复制选中的行；没有选中时复制整个报告"));
    ui.sendHeldBackButton->setText(tr("也复制这 %1 首没有歌词的歌曲").arg(StatusTexts::numberLocale().toString(m_heldBack)));
    ui.sendHeldBackButton->setToolTip(
        tr("只复制歌曲本身，不要求歌词；其他复制仍按设置中的“忽略歌词”进行"));
}

void CopyResult::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui.retranslateUi(this);
        retranslate();
    }
    QDialog::changeEvent(event);
}
