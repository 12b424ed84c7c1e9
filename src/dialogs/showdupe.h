#pragma once

#include "ui_ShowDupe.h"

#include <QDialog>

// The duplicate report: the file names of songs found more than once.
class ShowDupe final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShowDupe)

public:
    explicit ShowDupe(QWidget *parent = nullptr);
    ~ShowDupe() override;

    void add(const QString &text);

protected:
    void changeEvent(QEvent *event) override;

private:
    Ui_ShowDupeClass ui;
};
