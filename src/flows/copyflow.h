#pragma once

#include "copy/copyengine.h"
#include "window/wording/copywording.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;
class Side;
class StatusMessages;
struct SettingsValues;

// One end of a copy: a folder, and the side that shows it when one does
// (its directory as chosen, its file system, what its scan read).
struct CopyEnd
{
    QString folder;
    const Side *side = nullptr;
};

// Copies songs from one side's folder into the other's, apart from the
// main window (as a torrent client's transfer list owns its transfers): the
// selected songs read back from the catalogue, planned, checked for room,
// run under the progress window and reported; when the user asks for the
// songs held back for want of lyrics, exactly those again, audio only.
class CopyFlow final
{
    Q_DECLARE_TR_FUNCTIONS(Tunebridge)

public:
    CopyFlow(QWidget *window, const SettingsValues &settings, StatusMessages &messages)
        : m_window(window), m_settings(settings), m_messages(messages)
    {
    }

    // What became of one copy, and whether its target filled up on the way.
    struct Run
    {
        CopyOutcome outcome;
        bool targetFull = false;
        CopyReport report() const { return copyReport(outcome, targetFull); }
    };

    // The selection of `from` into `to`'s folder, said in the status bar in
    // the report's words; `to` reads the songs that landed.
    void copySelection(Side &from, Side &to);
    // Copies and reports; how many of the songs were copied, in `landed`
    // the target's names of the songs now there, and in `runs` each copy's
    // outcome (two when the held-back songs went after the others).
    int copy(const CopyEnd &source, QStringList names, const CopyEnd &target, QStringList *landed = nullptr,
             QList<Run> *runs = nullptr) const;
    // After a copy: the window's figures are counted anew.
    void onCopied(std::function<void()> figuresChanged) { m_copied = std::move(figuresChanged); }

private:
    // One copy with its progress window; nothing when there was nothing to
    // do or the user decided against it.
    std::optional<Run> run(const CopyEnd &source, const QStringList &names, const CopyEnd &target,
                           bool audioOnly) const;
    int showReport(const CopyReport &report) const; // how the report window ended
    // One outcome for copies one after the other of the same selection.
    static Run merged(const QList<Run> &runs);

    QWidget *m_window;
    const SettingsValues &m_settings;
    StatusMessages &m_messages;
    std::function<void()> m_copied;
};
