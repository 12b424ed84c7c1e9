/*
 * Builds the About window from its form and retranslates its texts in place when the application's
 * language changes.
 */
#include "aboutpage.h"

#include <QEvent>
#include <QIcon>

AboutPage::AboutPage(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/Tunebridge.ico")));
    setFixedSize(330, 158);
}

AboutPage::~AboutPage() = default;

void AboutPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui.retranslateUi(this);
    QDialog::changeEvent(event);
}
