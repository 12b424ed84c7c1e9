/*
 * Keeps two layers of text on one status bar: a timed message over the lasting notices. Both are
 * stored as functions and called whenever text is needed, which lets retranslate() word them anew.
 * m_expiry alone decides how long a message lives; the message, its `about` and the timer end
 * together.
 */
#include "window/status/statusmessages.h"

#include "window/status/elidedlabel.h"

#include <QStatusBar>
#include <utility>

StatusMessages::StatusMessages(QStatusBar *bar, int showMs)
    : m_bar(bar)
{
    // A normal widget of the bar: hidden while a message shows, back after.
    m_notices = new ElidedLabel(Qt::ElideRight, bar);
    m_notices->setObjectName(QStringLiteral("statusNotices"));
    // The ignored width keeps a long notice from forcing the window wider.
    m_notices->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    bar->addWidget(m_notices, 1); // left visible: the bar hides it under a message

    m_expiry.setSingleShot(true);
    m_expiry.setInterval(showMs);
    connect(&m_expiry, &QTimer::timeout, this, [this] {
        m_message = nullptr;
        m_about.clear();
        if (m_bar)
            m_bar->clearMessage();
    });
}

void StatusMessages::show(Wording message, const QString &about)
{
    m_message = std::move(message);
    m_about = about;
    // The bar gets no timeout of its own; restarting m_expiry gives a second message its full
    // time.
    if (m_bar)
        m_bar->showMessage(m_message());
    m_expiry.start();
}

void StatusMessages::withdraw(const QString &about)
{
    // An empty `about` matches nothing, so a message shown without one cannot be withdrawn.
    if (!m_message || about.isEmpty() || m_about != about || !m_expiry.isActive())
        return;
    m_expiry.stop();
    m_message = nullptr;
    m_about.clear();
    if (m_bar)
        m_bar->clearMessage();
}

void StatusMessages::setNotices(QList<Wording> notices)
{
    m_noticeWordings = std::move(notices);
    showNotices();
}

void StatusMessages::showNotices()
{
    if (!m_notices)
        return;
    QStringList texts;
    for (const Wording &notice : std::as_const(m_noticeWordings))
        texts << notice();
    const QString text = texts.join(QStringLiteral("  "));
    m_notices->setText(text);
    m_notices->setToolTip(texts.join(QLatin1Char('\n')));
}

void StatusMessages::retranslate()
{
    if (m_message && m_expiry.isActive() && m_bar)
        m_bar->showMessage(m_message()); // the time left stays as it was
    showNotices();
}
