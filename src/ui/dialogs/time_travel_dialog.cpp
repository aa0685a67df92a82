/*
 * Shows one moment of the recorded history and lets the user move through it. The slider and
 * buttons do not change the display themselves: they set or clear the store's scrubIndex, and the
 * store's notification runs refresh, which redraws from the current state. Live means that
 * scrubIndex is empty, in which case the newest snapshot is shown. shownIndex turns that state
 * into one valid position, or none when the history is too short, and both refresh and the step
 * buttons build on it.
 */
#include "ui/dialogs/time_travel_dialog.h"

#include <algorithm>
#include <cmath>

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_style.h"

namespace voltaro {

namespace {
constexpr int SERIAL_BOX_MAX_HEIGHT = 112;
}

QString formatOffset(double newestMs, double shownMs) {
    const double seconds = (newestMs - shownMs) / 1000.0;
    if (seconds < 0.05) return QStringLiteral("now");
    return QStringLiteral("-%1s").arg(std::round(seconds * 10.0) / 10.0, 0, 'f', 1);
}

TimeTravelDialog::TimeTravelDialog(HistoryStore& history, QWidget* parent)
    : QWidget(parent), history_(history) {
    setObjectName(QStringLiteral("timeTravelDialog"));
    auto* column = plainColumn(this, 12);

    notEnough_ = new QLabel(QString::fromUtf8(NOT_ENOUGH_TEXT));
    notEnough_->setObjectName(QStringLiteral("notEnoughHistory"));
    notEnough_->setWordWrap(true);
    column->addWidget(notEnough_);

    panel_ = new QWidget;
    panel_->setObjectName(QStringLiteral("historyPanel"));
    auto* sections = plainColumn(panel_, 12);
    column->addWidget(panel_);

    auto* sliderRow = new QHBoxLayout;
    sliderRow->setSpacing(8);
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setObjectName(QStringLiteral("historySlider"));
    // Slider positions are snapshot indices: 0 is the oldest and the maximum, set in refresh, is
    // the newest.
    slider_->setMinimum(0);
    sliderRow->addWidget(slider_, 1);
    offset_ = new QLabel;
    offset_->setObjectName(QStringLiteral("historyOffset"));
    offset_->setFixedWidth(56);
    offset_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sliderRow->addWidget(offset_);
    sections->addLayout(sliderRow);
    // Even at the right end the slider picks that snapshot; only "● Live" returns to live.
    connect(slider_, &QSlider::valueChanged, this,
            [this](int value) { scrubTo(static_cast<std::size_t>(std::max(0, value))); });

    readingsPlotSlot_ = new QVBoxLayout;
    readingsPlotSlot_->setObjectName(QStringLiteral("readingsPlotSlot"));
    readingsPlotSlot_->setContentsMargins(0, 0, 0, 0);
    sections->addLayout(readingsPlotSlot_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    live_ = new QPushButton(QStringLiteral("● Live"));
    live_->setObjectName(QStringLiteral("historyLive"));
    back_ = new QPushButton(QStringLiteral("◀ Step back"));
    back_->setObjectName(QStringLiteral("historyStepBack"));
    forward_ = new QPushButton(QStringLiteral("Step forward ▶"));
    forward_->setObjectName(QStringLiteral("historyStepForward"));
    for (QPushButton* button : {live_, back_, forward_}) {
        button->setProperty("historyButton", true);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    sections->addLayout(buttons);
    connect(live_, &QPushButton::clicked, this, [this]() { history_.setScrubIndex(std::nullopt); });
    // While live, the shown index is the newest, so a step back also leaves live: with five
    // snapshots it goes from 4 to 3.
    connect(back_, &QPushButton::clicked, this, [this]() {
        const auto shown = shownIndex();
        if (shown && *shown > 0) history_.setScrubIndex(*shown - 1);
    });
    // Needs a scrubIndex, since while live there is nothing newer to step to. On the last snapshot
    // it does nothing and stays paused.
    connect(forward_, &QPushButton::clicked, this, [this]() {
        const auto shown = shownIndex();
        if (shown && history_.state().scrubIndex &&
            *shown + 1 < history_.state().snapshots.size()) {
            history_.setScrubIndex(*shown + 1);
        }
    });

    serialHeading_ = new QLabel(QString::fromUtf8(SERIAL_HEADING));
    serialHeading_->setObjectName(QStringLiteral("serialHeading"));
    sections->addWidget(serialHeading_);
    auto* serialScroll = new FittedScrollArea(24, SERIAL_BOX_MAX_HEIGHT);
    serialScroll->setObjectName(QStringLiteral("serialBox"));
    serialScroll->setProperty("ownFace", true);
    serialScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    serialScroll->setFrameShape(QFrame::StyledPanel);
    serialText_ = new QLabel;
    serialText_->setObjectName(QStringLiteral("serialText"));
    // Board output is arbitrary text; without this a line that looks like markup could be rendered
    // as rich text.
    serialText_->setTextFormat(Qt::PlainText);
    serialText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    serialText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    serialText_->setContentsMargins(6, 4, 6, 4);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    serialText_->setFont(mono);
    serialScroll->setWidget(serialText_);
    serialBox_ = serialScroll;
    sections->addWidget(serialBox_);

    note_ = new QLabel(QString::fromUtf8(NOTE_TEXT));
    note_->setObjectName(QStringLiteral("historyNote"));
    note_->setWordWrap(true);
    sections->addWidget(note_);
    column->addStretch(1);

    setTextStyle(notEnough_, "muted", 14);
    setTextStyle(offset_, "secondary", 12);
    setTextStyle(serialHeading_, "strong", 12, "semibold");
    setTextStyle(note_, "muted", 11, nullptr, true);
    // Subscribed only once the widgets exist, because refresh uses them. The callback ignores its
    // arguments and refresh reads the store again.
    unsubscribe_ =
        history_.subscribe([this](const HistoryState&, const HistoryState&) { refresh(); });
    refresh();
}

// The callback captures this and must not outlast the dialog.
TimeTravelDialog::~TimeTravelDialog() {
    if (unsubscribe_) unsubscribe_();
}

// The size check comes first, so the subtraction below cannot wrap. A scrubIndex past the end is
// held to the newest: 9 with five snapshots gives 4.
std::optional<std::size_t> TimeTravelDialog::shownIndex() const {
    const HistoryState& state = history_.state();
    if (state.snapshots.size() < 2) return std::nullopt;
    const std::size_t last = state.snapshots.size() - 1;
    return state.scrubIndex ? std::min(*state.scrubIndex, last) : last;
}

// With no snapshots, count - 1 would wrap to a huge index, hence the early return.
void TimeTravelDialog::scrubTo(std::size_t index) {
    const std::size_t count = history_.state().snapshots.size();
    if (count == 0) return;
    history_.setScrubIndex(std::min(index, count - 1));
}

void TimeTravelDialog::refresh() {
    const HistoryState& state = history_.state();
    const auto shown = shownIndex();
    const bool enough = shown.has_value();
    // isVisibleTo asks whether the widget would show if the dialog did, so the test also works
    // before the dialog is on screen, where isVisible would be false.
    if (notEnough_->isVisibleTo(this) == enough || panel_->isVisibleTo(this) != enough) {
        notEnough_->setVisible(!enough);
        panel_->setVisible(enough);
    }
    if (enough) {
        const std::size_t last = state.snapshots.size() - 1;
        const bool live = !state.scrubIndex.has_value();
        {
            // Without the blocker, moving the slider here would emit valueChanged and reach
            // scrubTo, so a new snapshot arriving while live would pause the history. The maximum
            // is set before the value because the slider clamps to its range: growing from five to
            // six snapshots, a value of 5 would otherwise stop at 4.
            const QSignalBlocker quiet(slider_);
            slider_->setMaximum(static_cast<int>(last));
            slider_->setValue(static_cast<int>(*shown));
        }
        offset_->setText(formatOffset(state.snapshots[last]->tMs, state.snapshots[*shown]->tMs));
        // The property drives the button's styling, so the style is applied again, but only when
        // live really changes.
        if (live_->property("live").toBool() != live) {
            live_->setProperty("live", live);
            live_->style()->unpolish(live_);
            live_->style()->polish(live_);
        }
        back_->setEnabled(*shown > 0);
        forward_->setEnabled(!live && *shown < last);
        for (QPushButton* button : {back_, forward_}) {
            button->setCursor(button->isEnabled() ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
        }

        // The boards' lines are joined in the map's order: three lines from one and two from the
        // next give five rows.
        const SerialLineMap& tail = state.snapshots[*shown]->esp32Serial;
        QStringList lines;
        for (const auto& [board, boardLines] : tail) {
            for (const std::string& line : boardLines) lines << QString::fromStdString(line);
        }
        // This asks for boards, not lines: a board that has printed nothing still shows the
        // heading and an empty box.
        const bool hasBoards = !tail.empty();
        const QString text = lines.join(QLatin1Char('\n'));
        if (serialText_->text() != text) serialText_->setText(text);
        if (serialHeading_->isVisibleTo(this) != hasBoards) {
            serialHeading_->setVisible(hasBoards);
            serialBox_->setVisible(hasBoards);
        }
    }
    // -1 stands for too little history. lastShown_ starts at -2, which matches no result, so the
    // first refresh always emits. That happens inside the constructor, so a listener connected
    // later must read shownIndex() for its starting value.
    const int shownValue = shown ? static_cast<int>(*shown) : -1;
    if (shownValue != lastShown_) {
        // Stored before emitting, so a slot that scrubs and re-enters refresh compares with the
        // new index.
        lastShown_ = shownValue;
        emit shownIndexChanged(shownValue);
    }
}

}  // namespace voltaro
