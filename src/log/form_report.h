#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "log/report_log.h"

class QCheckBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace co2 {

class Clock;
class LogMemo;
class MessageBoxService;
class ReportPlacement;
class SaveFileDialogService;
class UserLocale;

// What the logging window works with; owned by the program around it.
struct ReportParts {
    ReportLog& log;
    LogEnvironment& environment;
    const Clock& clock;
    const UserLocale& locale;
    MessageBoxService& boxes;
    SaveFileDialogService& saveDialog;
    const ReportPlacement& placement;
    // The main window's pixels per inch, taken at its first activation.
    std::function<int()> screenDpi;
};

// The logging window: made hidden when first needed, shown from the main
// window's menu; closing it only hides it. It shows the log, its statistics
// and saves it as CSV.
class TFormReport final : public QWidget, private LogObserver {
    Q_OBJECT
public:
    explicit TFormReport(ReportParts parts, QWidget* parent = nullptr);
    ~TFormReport() override;

    ReportLog& log() { return m_parts.log; }
    // The size the window is made with, before any stored place is applied.
    static QSize madeSize();

    // For "/R": shows the RAW check box, and widens the window's minimum so
    // that the Close button, which follows the right edge, stays clear of it.
    void ShowRawCheckBox();
    void RefreshStatistics();
    // Asks for a file name and writes a save's bytes there (the log's text,
    // lines ending in CR LF, with what a file adds: see csvBytesOfLog).
    void SaveLog(const QByteArray& bytes);
    void ButtonCopyClick();
    void ButtonClearClick();
    void CheckBoxRAWClick();
    // The thinning entries of the popup menu: every n-th line.
    void ThinAndSave(int n);
    // Brings the memo up to the log at once rather than at its next update;
    // a hidden window's memo is empty and waits for the showing.
    void flushMemo();

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* ButtonCopy = nullptr;
    QPushButton* ButtonClear = nullptr;
    QPushButton* ButtonClose = nullptr;
    QLabel* LabelMax = nullptr;
    QLabel* LabelMin = nullptr;
    QLabel* LabelAve = nullptr;
    QLabel* LabelVar = nullptr;
    QCheckBox* CheckBoxRAW = nullptr;
    QMenu* PopupMenu1 = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;  // FormResize
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;  // FormActivate on activation

private:
    void FormResize();
    void FormActivate();
    void clearStatistics();

    // LogObserver
    void logReset(const QString& header) override;
    void headerChanged(const QString& header) override;
    void lineAppended(const QString& line) override;
    void oldestLinesRemoved(int count) override;
    void captionChanged(const QString& caption) override;

    ReportParts m_parts;
    std::unique_ptr<LogMemo> m_memo;
    KeptDatePattern m_hintPattern;
};

}  // namespace co2
