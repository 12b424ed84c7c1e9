#include "loadingpage.h"

#include <QCoreApplication>
#include <QEvent>
#include <QIcon>

namespace {

// Closing the busy window from its title bar during a scan means Cancel: the
// scan must not go on behind a window the user believes is gone.
class CloseMeansCancel final : public QObject
{
public:
    CloseMeansCancel(QAbstractButton *cancel, QObject *parent)
        : QObject(parent), m_cancel(cancel)
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close && m_cancel->isEnabled())
            m_cancel->click();
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractButton *m_cancel;
};

} // namespace

LoadingPage::LoadingPage(QWidget *parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/Tunebridge.ico")));

    connect(ui.cancelButton, &QPushButton::clicked, this, [this] {
        m_cancelRequested = true;
        ui.cancelButton->setEnabled(false);
    });
    installEventFilter(new CloseMeansCancel(ui.cancelButton, this));
}

LoadingPage::~LoadingPage() = default;

void LoadingPage::showPage()
{
    m_cancelRequested = false;
    ui.cancelButton->setEnabled(true);
    m_timeLeft.restart();
    setProgress(0, 0);
    // Modality only takes effect when set before the window is shown.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
}

void LoadingPage::stopPage()
{
    hide();
}

void LoadingPage::setProgress(int done, int total)
{
    // A total of 0 turns the bar into a busy indicator: the count of new files
    // is not known before the folder has been listed.
    ui.progressBar->setRange(0, total);
    ui.progressBar->setValue(done);
    const QString left = total > 0 && done < total ? timeLeftText(m_timeLeft.update(done, total)) : QString();
    ui.progressBar->setFormat(left.isEmpty() ? QStringLiteral("%v / %m") : QStringLiteral("%v / %m · ") + left);
}

void LoadingPage::setMessage(const QString &text, const QString &folder)
{
    m_message = text;
    m_folder = folder;
    if (text.isEmpty()) {
        ui.label->setText(QCoreApplication::translate("LoadingPageClass", "正在加载，请等待..."));
        ui.label->setToolTip(QString());
        return;
    }
    const int room = qMax(200, width() - 80);
    const QString shortFolder = ui.label->fontMetrics().elidedText(folder, Qt::ElideMiddle, room);
    ui.label->setText(folder.isEmpty() ? text : text.arg(shortFolder));
    ui.label->setToolTip(folder);
}

void LoadingPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui.retranslateUi(this);
        if (!m_message.isEmpty())
            setMessage(m_message, m_folder);
    }
    QWidget::changeEvent(event);
}
