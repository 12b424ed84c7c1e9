#pragma once

#include "window/status/elidedlabel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QStatusBar;

// The status bar's words on the left: a passing message that goes after a
// few seconds, and, while none shows, the lasting notices (a side's list is
// incomplete, both sides show one folder). Both are kept as what they say,
// not as text: a language switch words them anew.
class StatusMessages final : public QObject
{
    Q_OBJECT

public:
    using Wording = std::function<QString()>;

    explicit StatusMessages(QStatusBar *bar, int showMs = defaultShowMs);

    static constexpr int defaultShowMs = 8000;

    // Replaces the one showing, for showMs. A message about a passing state
    // (`about`: a device unplugged) goes once withdrawn.
    void show(Wording message, const QString &about = QString());
    // The message showing is no longer true: gone at once if it is about `about`.
    void withdraw(const QString &about);
    // The notices in force, in order; an empty list shows none.
    void setNotices(QList<Wording> notices);
    void retranslate();

private:
    void showNotices();

    QPointer<QStatusBar> m_bar;
    QPointer<ElidedLabel> m_notices;
    QTimer m_expiry;
    Wording m_message;
    QString m_about;
    QList<Wording> m_noticeWordings;
};
