#include "log/form_report.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>

#include "core/clock.h"
#include "core/messages.h"
#include "core/user_locale.h"
#include "log/csv_file.h"
#include "log/log_lines.h"
#include "log/log_memo.h"
#include "log/save_file_dialog.h"

namespace co2 {

namespace {

// Design sizes at 96 pixels per inch.
inline constexpr int DesignClientWidth = 274;
inline constexpr int DesignClientHeight = 197;
inline constexpr int MinimumWidth = 290;
inline constexpr int MinimumHeight = 130;
inline constexpr int FontPixels = 11;
inline constexpr int MemoFontPixels = 13;
inline constexpr int StatisticsLineSpacing = 12;  // scaled by the screen's DPI

QFont designFont()
{
    // Liberation Sans has nearly the widths of Tahoma where Tahoma is missing.
    QFont font(QFontDatabase::hasFamily(QStringLiteral("Tahoma")) ? QStringLiteral("Tahoma")
                                                                  : QStringLiteral("Liberation Sans"));
    font.setPixelSize(FontPixels);
    return font;
}

}  // namespace

TFormReport::TFormReport(ReportParts parts, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_parts(std::move(parts))
{
    setObjectName(QStringLiteral("FormReport"));
    setWindowTitle(QStringLiteral("Logging data"));
    setFont(designFont());
    resize(madeSize());
    setMinimumSize(MinimumWidth, MinimumHeight);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // Not a tab stop, but a click gives it the keys, so that the log can be
    // selected and copied.
    Memo1->setFocusPolicy(Qt::ClickFocus);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(MemoFontPixels);
    Memo1->setFont(fixed);
    Memo1->setMinimumWidth(100);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setGeometry(0, 0, DesignClientWidth, 158);
    m_memo = std::make_unique<LogMemo>(*Memo1, m_parts.log.lines());

    auto makeButton = [this](const char* name, const char* caption, int left) {
        auto* button = new QPushButton(QLatin1String(caption), this);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(left, 164, 40, 25);
        return button;
    };
    ButtonCopy = makeButton("ButtonCopy", "Save", 8);
    ButtonClear = makeButton("ButtonClear", "Clear", 55);
    ButtonClose = makeButton("ButtonClose", "Close", 218);

    auto makeLabel = [this](const char* name, int left, int top, int fixedWidth) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        if (fixedWidth > 0) {
            label->setGeometry(left, top, fixedWidth, 13);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        } else {
            label->move(left, top);
        }
        return label;
    };
    LabelMax = makeLabel("LabelMax", 95, 165, 59);
    LabelMin = makeLabel("LabelMin", 95, 180, 59);
    LabelAve = makeLabel("LabelAve", 160, 165, 0);
    LabelVar = makeLabel("LabelVar", 160, 180, 0);

    CheckBoxRAW = new QCheckBox(QStringLiteral("RAW"), this);
    CheckBoxRAW->setObjectName(QStringLiteral("CheckBoxRAW"));
    CheckBoxRAW->setGeometry(226, 165, 65, 17);
    CheckBoxRAW->hide();

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    for (const char* caption : {"Thin out to 1/12 and save(&V)", "Thin out to 1/120 and save(&W)",
                                "Thin out to 1/360 and save(&X)", "Thin out to 1/720 and save(&Y)", "Cancel(&Z)"})
        PopupMenu1->addAction(QString::fromUtf8(caption));
    // Copying comes after the design's entries, which are addressed by
    // their place in the menu.
    PopupMenu1->addSeparator();
    QAction* copy = PopupMenu1->addAction(QStringLiteral("Copy(&C)"));
    QAction* selectAll = PopupMenu1->addAction(QStringLiteral("Select All(&A)"));
    const QList<QAction*> items = PopupMenu1->actions();
    const int factors[] = {12, 120, 360, 720};
    for (int i = 0; i < 4; ++i)
        connect(items[i], &QAction::triggered, this, [this, n = factors[i]] { ThinAndSave(n); });
    copy->setEnabled(false);
    connect(Memo1, &QPlainTextEdit::copyAvailable, copy, &QAction::setEnabled);
    connect(copy, &QAction::triggered, Memo1, &QPlainTextEdit::copy);
    connect(selectAll, &QAction::triggered, Memo1, &QPlainTextEdit::selectAll);
    // The window's menu over the memo, too, in place of the memo's own.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(Memo1->mapToGlobal(at)); });

    connect(ButtonCopy, &QPushButton::clicked, this, &TFormReport::ButtonCopyClick);
    connect(ButtonClear, &QPushButton::clicked, this, &TFormReport::ButtonClearClick);
    connect(ButtonClose, &QPushButton::clicked, this, &QWidget::hide);
    connect(CheckBoxRAW, &QCheckBox::clicked, this, &TFormReport::CheckBoxRAWClick);

    // The memo shows what the log holds when the window is first shown;
    // from here on every change is followed.
    m_parts.log.setObserver(this);
    setWindowTitle(m_parts.log.caption().isEmpty() ? QStringLiteral("Logging data") : m_parts.log.caption());
}

QSize TFormReport::madeSize()
{
    // The design's width is below the minimum, which wins.
    return QSize(DesignClientWidth, DesignClientHeight).expandedTo(QSize(MinimumWidth, MinimumHeight));
}

TFormReport::~TFormReport()
{
    m_parts.log.setObserver(nullptr);
}

void TFormReport::logReset(const QString&)
{
    m_memo->reset();
    clearStatistics();
}

void TFormReport::headerChanged(const QString&)
{
    m_memo->headerChanged();
}

void TFormReport::lineAppended(const QString&)
{
    m_memo->append();
}

void TFormReport::flushMemo()
{
    m_memo->flush();
}

void TFormReport::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Not fed while hidden: it catches up with the log now.
    m_memo->flush();
}

void TFormReport::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The log keeps the lines; a hidden view would only hold a second copy.
    // A minimized window stays visible and is fed as a shown one.
    if (!isVisible())
        m_memo->drop();
}

void TFormReport::oldestLinesRemoved(int count)
{
    m_memo->removeOldest(count);
}

void TFormReport::captionChanged(const QString& caption)
{
    setWindowTitle(caption);
}

void TFormReport::clearStatistics()
{
    for (QLabel* label : {LabelMax, LabelMin, LabelAve, LabelVar})
        label->clear();
    LabelMax->setToolTip(QString());
    LabelMin->setToolTip(QString());
}

void TFormReport::ShowRawCheckBox()
{
    CheckBoxRAW->show();
    const int clearOfBox = CheckBoxRAW->x() + CheckBoxRAW->width() + ButtonCopy->x() + ButtonClose->width()
                           + ButtonCopy->x();
    setMinimumWidth(std::max(minimumWidth(), clearOfBox));
}

void TFormReport::RefreshStatistics()
{
    // The statistics live in the reading; the log's environment gives the
    // date format in effect.
    const std::optional<StatisticsTexts> texts = StatisticsTextsOf(
        m_parts.log.reading(), m_hintPattern.of(StatisticsHintPattern(m_parts.environment.dateFormat())),
        m_parts.locale);
    if (!texts)
        return;
    LabelMax->setText(texts->max);
    LabelMin->setText(texts->min);
    LabelAve->setText(texts->ave);
    LabelAve->adjustSize();
    LabelVar->setText(texts->var);
    LabelVar->adjustSize();
    LabelMax->setToolTip(texts->maxHint);
    LabelMin->setToolTip(texts->minHint);
}

void TFormReport::ButtonCopyClick()
{
    SaveLog(m_parts.log.csvBytesOfLog(1));
}

void TFormReport::ThinAndSave(int n)
{
    SaveLog(m_parts.log.csvBytesOfLog(n));
}

void TFormReport::SaveLog(const QByteArray& bytes)
{
    // The bytes are fixed now: lines that arrive while the dialog is open
    // belong to the next save.
    const QString folder = SaveFolderPath(m_parts.environment.saveFolder(), m_parts.environment.settingsFolder());
    m_parts.environment.prepareSaveFolder(folder);
    const QString proposed = DateTimeFileName(folder, m_parts.clock.now(), m_parts.locale);
    const std::optional<QString> chosen = m_parts.saveDialog.askSaveFileName(
        *this, proposed, {QStringLiteral("CSV file (*.csv)"), QStringLiteral("All file (*)")});
    if (!chosen || chosen->isEmpty())
        return;
    const QString path = WithCsvExtension(*chosen);
    // Only a plain Yes replaces a file; a box closed otherwise keeps it.
    if (QFileInfo::exists(path)
        && ShowMessage(m_parts.boxes, FileExistsQuestion(path, m_parts.locale), this) != ResultYes)
        return;
    // Kept with its separator, as the default folder is written.
    m_parts.environment.setSaveFolder(SaveFolderPath(QFileInfo(path).absolutePath(), QString()));
    if (!WriteFileAtomically(path, bytes))
        ShowMessage(m_parts.boxes, FileNotWrittenMessage(m_parts.locale), this);
}

void TFormReport::ButtonClearClick()
{
    if (ShowMessage(m_parts.boxes, ClearLogQuestion(m_parts.locale), this) == ResultYes)
        m_parts.log.ResetLog();
}

void TFormReport::CheckBoxRAWClick()
{
    m_parts.log.setRawMode(CheckBoxRAW->isChecked());
}

void TFormReport::contextMenuEvent(QContextMenuEvent* event)
{
    // Anywhere over the window, not only over the memo.
    PopupMenu1->popup(event->globalPos());
}

void TFormReport::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TFormReport::FormResize()
{
    const int h = height();
    const int w = width();
    const int buttonTop = h - ButtonCopy->height() - 5;
    for (QPushButton* button : {ButtonCopy, ButtonClear, ButtonClose})
        button->move(button->x(), buttonTop);
    // The right margin equals the left one.
    ButtonClose->move(w - ButtonClose->width() - ButtonCopy->x(), buttonTop);
    Memo1->setGeometry(0, 0, w, h - ButtonClear->height() - 10);
    // The screen's pixels per inch count device pixels, and the toolkit
    // already scales every place in the window by its pixel ratio: the gap
    // is scaled by what the ratio leaves, or twice on a high-density screen.
    const int dpi = m_parts.screenDpi ? m_parts.screenDpi() : 96;
    const int gap = qRound(StatisticsLineSpacing * dpi / 96 / devicePixelRatioF());
    LabelMax->move(LabelMax->x(), buttonTop - 1);
    LabelMin->move(LabelMin->x(), LabelMax->y() + gap);
    LabelAve->move(LabelAve->x(), LabelMax->y());
    LabelVar->move(LabelVar->x(), LabelMin->y());
    CheckBoxRAW->move(CheckBoxRAW->x(), buttonTop - 2);
}

bool TFormReport::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return handled;
}

void TFormReport::FormActivate()
{
    // Kept inside the work area of the monitor that shows the main window.
    const QRect work = m_parts.placement.mainWindowWorkArea();
    const QRect frame = frameGeometry();
    int left = frame.x();
    int top = frame.y();
    const int right = work.x() + work.width();
    const int bottom = work.y() + work.height();
    if (left < work.x())
        left = work.x();
    if (left > right - frame.width())
        left = right - frame.width();
    if (top < work.y())
        top = work.y();
    if (top > bottom - frame.height())
        top = bottom - frame.height();
    if (left != frame.x() || top != frame.y())
        move(left, top);
}

}  // namespace co2
