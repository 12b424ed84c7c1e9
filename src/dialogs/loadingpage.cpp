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
    m_song.clear();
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
    showMessage();
}

void LoadingPage::setSong(const QString &song)
{
    if (song == m_song)
        return;
    m_song = song;
    showMessage();
}

// A long folder or file name is shortened in its middle, whole in the tooltip.
void LoadingPage::showMessage()
{
    const int room = qMax(200, width() - 80);
    const QFontMetrics metrics = ui.label->fontMetrics();
    QString text = m_message.isEmpty() ? QCoreApplication::translate("LoadingPageClass", "正在加载，请等待...")
                   : m_folder.isEmpty() ? m_message
                                        : m_message.arg(metrics.elidedText(m_folder, Qt::ElideMiddle, room));
    QString tip = m_message.isEmpty() ? QString() : m_folder;
    if (!m_song.isEmpty()) {
        const QString reading = QCoreApplication::translate("LoadingPageClass", "正在读取 %1");
        text += QLatin1Char('\n') + reading.arg(metrics.elidedText(m_song, Qt::ElideMiddle, room));
        tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + reading.arg(m_song);
    }
    ui.label->setText(text);
    ui.label->setToolTip(tip);
}

void LoadingPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui.retranslateUi(this);
        if (!m_message.isEmpty() || !m_song.isEmpty())
            showMessage();
    }
    QWidget::changeEvent(event);
}
