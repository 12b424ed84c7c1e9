#pragma once

#include "ui_CopyResult.h"

#include <QDialog>

// The copy report: one line per song that was not copied. Its button closes
// and releases the window.
class CopyResult final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CopyResult)

public:
    explicit CopyResult(QWidget *parent = nullptr);
    ~CopyResult() override;

    void setText(const QString &text);

protected:
    void changeEvent(QEvent *event) override;

private:
    Ui_CopyResultClass ui;
};
