#pragma once

#include <QString>
#include <QStringList>

#include "core/messages.h"
#include "notify/air_notice_tracker.h"
#include "session/journal_line.h"
#include "settings/settings_file.h"

namespace co2 {

struct ReadingState;

// What a front end adds to the session: the window draws and places, the
// service writes journal lines. Every call comes on the GUI thread; what a
// front end leaves out does nothing.
class SessionFront {
public:
    virtual ~SessionFront() = default;

    // The window places loaded and saved with the settings file.
    virtual SettingsWindows settingsWindows() { return {}; }
    // "/R" on the command line.
    virtual void showRawCheckBox() {}
    // The caption naming the input: a title bar, or a journal line.
    virtual void setCaption(const QString& caption) = 0;
    // The input's name alone, as the caption names it: "USB #1",
    // "host : 5560"; empty while no input is open.
    virtual void showInputName(const QString& name) { (void)name; }
    // The open sensor's label and the USB numbers to choose from, for the
    // option dialog.
    virtual void showDeviceLabel(const QString& label) { (void)label; }
    virtual void setUsbNumberChoices(const QStringList& numbers) { (void)numbers; }
    // The command line and the settings have been read; the ports open next.
    virtual void sessionStarting() {}
    // The ports are about to be opened with the settings in use.
    virtual void portsOpening() {}
    // The input and the outputs are open (or were told as failing).
    virtual void portsOpened() {}
    // The input is being opened: a wait the user may see.
    virtual void busy(bool on) { (void)on; }
    // The idle pass found a new reading to show.
    virtual void drawReading(const ReadingState& reading) { (void)reading; }
    // The idle pass runs: after a reading, after a data time-out, and
    // whenever asked for.
    virtual void idlePass() {}
    // No valid frame for the data time-out: show that the program waits.
    virtual void dataTimedOut() {}
    // The option dialog's OK changed the input: the display waits for it.
    virtual void showWaiting() {}
    // Whether a reopening may run now (not while the user edits the options).
    virtual bool mayRestartNow() const { return true; }
    // The program is to switch to another settings file: false while another
    // running program holds that file.
    virtual bool takeSettingsFile(const QString& path)
    {
        (void)path;
        return true;
    }
    // The air has passed a warning level (or is fine again), notices are on:
    // a desktop notice, or a journal line.
    virtual void airNotice(const AirNotice& notice, const AirNoticeRules& rules)
    {
        (void)notice;
        (void)rules;
    }
    // Something the session did that is worth a line in a journal.
    virtual void note(JournalPriority priority, const QString& text)
    {
        (void)priority;
        (void)text;
    }
    // The stop could not write a file (noted already): true when the user
    // frees room and asks to try again. Nobody to ask: false.
    virtual bool askToRetry(const Message& question)
    {
        (void)question;
        return false;
    }
};

}  // namespace co2
