#include "copyresult.h"

#include <QEvent>
#include <QIcon>

CopyResult::CopyResult(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/Tunebridge.ico")));
}

CopyResult::~CopyResult() = default;

void CopyResult::setText(const QString &text)
{
    ui.textEdit->setText(text);
}

void CopyResult::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui.retranslateUi(this);
    QDialog::changeEvent(event);
}
