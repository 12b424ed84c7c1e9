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

    void show(Wording message); // replaces the one showing, for showMs
    // The notices in force, in order; an empty list shows none.
    void setNotices(QList<Wording> notices);
    void retranslate();

private:
    void showNotices();

    QPointer<QStatusBar> m_bar;
    QPointer<ElidedLabel> m_notices;
    QTimer m_expiry;
    Wording m_message;
    QList<Wording> m_noticeWordings;
};
