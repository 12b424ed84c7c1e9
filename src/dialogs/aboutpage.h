#pragma once

#include "ui_AboutPage.h"

#include <QDialog>

// The About window: what Tunebridge is; fixed size, run modally.
class AboutPage final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutPage)

public:
    explicit AboutPage(QWidget *parent = nullptr);
    ~AboutPage() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    Ui_AboutPageClass ui;
};
