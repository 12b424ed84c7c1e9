#include "showdupe.h"

#include <QEvent>
#include <QIcon>

ShowDupe::ShowDupe(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/Tunebridge.ico")));
}

ShowDupe::~ShowDupe() = default;

void ShowDupe::add(const QString &text)
{
    ui.listWidget->addItem(text);
}

void ShowDupe::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui.retranslateUi(this);
    QDialog::changeEvent(event);
}
