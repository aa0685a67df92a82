/*
 * Shows the course as a list of lessons beside a page for the chosen one, and keeps the completion
 * marks in the key-value store. The constructor loads the progress and builds the widgets, with
 * the page's parts hidden behind a placeholder. Choosing a lesson fills the page, and ticking its
 * box updates and saves the progress; both end in refreshMarks, which brings the count, the list
 * and the tick box in line with the members. Lessons are addressed by level and lesson index, so
 * the code relies on the catalogue keeping its order while the dialog lives.
 */
#include "ui/dialogs/learn_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_style.h"
#include "ui/dialogs/lessons.h"
#include "ui/shell/themes.h"

namespace voltaro {

namespace {

constexpr int LIST_WIDTH = 224;

QScrollArea* scrollingColumn(QWidget* content) {
    // Each column takes the box's height; the content scrolls inside it.
    auto* scroll = new FittedScrollArea(0);
    scroll->setWidget(content);
    return scroll;
}

QLabel* wrapped(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    // Plain text keeps characters such as "<" in a lesson or an error message from being read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString lessonButtonText(bool complete, const Lesson& lesson) {
    return QString::fromUtf8(complete ? "✅ " : "⬜ ") + QString::fromStdString(lesson.title);
}

}  // namespace

LearnDialog::LearnDialog(KeyValueStore& kv, QWidget* parent)
    : QWidget(parent), kv_(kv), completed_(loadCourseProgress(kv)) {
    setObjectName(QStringLiteral("learnDialog"));
    auto* column = plainColumn(this, 12);
    count_ = new QLabel;
    count_->setObjectName(QStringLiteral("lessonCount"));
    column->addWidget(count_);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(0);
    column->addLayout(columns, 1);

    auto* list = new QWidget;
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 12, 0);
    listLayout->setSpacing(4);
    // The buttons get no text here; refreshMarks at the end of the constructor writes their titles
    // and marks.
    buildList(listLayout);
    QScrollArea* listScroll = scrollingColumn(list);
    listScroll->setObjectName(QStringLiteral("lessonList"));
    // The list's 223 pixels and the 1 pixel divider beside it add up to LIST_WIDTH.
    listScroll->setFixedWidth(LIST_WIDTH - 1);
    columns->addWidget(listScroll);
    auto* edge = new QFrame;
    edge->setProperty("themeRole", "divider");
    edge->setFixedWidth(1);
    columns->addWidget(edge);

    page_ = new QWidget;
    pageLayout_ = new QVBoxLayout(page_);
    pageLayout_->setContentsMargins(16, 0, 4, 0);
    pageLayout_->setSpacing(12);
    placeholder_ = wrapped(QString::fromLatin1(PICK_TEXT));
    placeholder_->setObjectName(QStringLiteral("lessonPlaceholder"));
    pageLayout_->addWidget(placeholder_);
    title_ = wrapped(QString());
    title_->setObjectName(QStringLiteral("lessonTitle"));
    goal_ = wrapped(QString());
    goal_->setObjectName(QStringLiteral("lessonGoal"));
    explanation_ = wrapped(QString());
    explanation_->setObjectName(QStringLiteral("lessonExplanation"));
    hint_ = wrapped(QString());
    hint_->setObjectName(QStringLiteral("lessonHint"));
    hint_->setProperty("ownFace", true);
    complete_ = new QCheckBox(QStringLiteral("Mark this lesson complete"));
    complete_->setObjectName(QStringLiteral("lessonComplete"));
    // clicked is emitted for the user's action but not for setChecked(). With toggled,
    // refreshMarks would set off a save each time a lesson with another state is shown.
    connect(complete_, &QCheckBox::clicked, this, &LearnDialog::markShown);
    error_ = wrapped(QString());
    error_->setObjectName(QStringLiteral("lessonError"));
    for (QWidget* part :
         std::initializer_list<QWidget*>{title_, goal_, explanation_, hint_, complete_, error_}) {
        // Hidden until showLesson fills them; the error label waits longer, until a save fails.
        part->hide();
        pageLayout_->addWidget(part);
    }
    // The stretch takes the spare height, so a short lesson stays at the top of the page.
    pageLayout_->addStretch(1);
    QScrollArea* pageScroll = scrollingColumn(page_);
    pageScroll->setObjectName(QStringLiteral("lessonPage"));
    columns->addWidget(pageScroll, 1);

    setTextStyle(count_, "muted", 12);
    // A null role gives the titles the panel's own text colour.
    for (QLabel* title : levelTitles_) setTextStyle(title, nullptr, 12, "semibold");
    for (QLabel* description : levelDescriptions_) setTextStyle(description, "muted", 11);
    setTextStyle(placeholder_, "muted", 12);
    setTextStyle(error_, "error", 12);
    setTextStyle(title_, nullptr, 14, "semibold");
    setTextStyle(goal_, nullptr, 12, "medium");
    setTextStyle(explanation_, "secondary", 12);
    // Only the tick box's label follows the theme; the square keeps its dark tick on white.
    followTheme(this, [this]() { useThemeText(complete_); });
    refreshMarks();
}

// Adds the levels' headings and lesson buttons in catalogue order. lessonButtons_ is one flat list
// across the levels, and refreshMarks walks the catalogue in the same order to find each button,
// so the two loops must stay alike.
void LearnDialog::buildList(QVBoxLayout* column) {
    const auto& levels = courseLevels();
    for (std::size_t l = 0; l < levels.size(); ++l) {
        if (l > 0) column->addSpacing(12);
        auto* title = wrapped(QString::fromStdString(levels[l].title));
        levelTitles_.push_back(title);
        column->addWidget(title);
        auto* description = wrapped(QString::fromStdString(levels[l].description));
        levelDescriptions_.push_back(description);
        column->addWidget(description);
        for (std::size_t i = 0; i < levels[l].lessons.size(); ++i) {
            auto* button = new QPushButton;
            button->setProperty("lessonButton", true);
            // Set from the start so that refreshMarks has a value to compare with and repolishes a
            // button just when it changes.
            button->setProperty("shown", false);
            button->setCursor(Qt::PointingHandCursor);
            // The indexes are captured by value, since the loop variables move on before any
            // click.
            connect(button, &QPushButton::clicked, this, [this, l, i]() { showLesson(l, i); });
            lessonButtons_.push_back(button);
            column->addWidget(button);
        }
    }
    column->addStretch(1);
}

QString LearnDialog::countText() const {
    // Every entry counts, also ones that name no lesson of this catalogue.
    return QStringLiteral("%1 / %2 lessons complete")
        .arg(completed_.size())
        .arg(courseLessonCount());
}

bool LearnDialog::isComplete(const std::string& key) const {
    // An exact match on the key made by lessonKey, so a stored entry that matches no lesson marks
    // nothing in the list.
    return std::find(completed_.begin(), completed_.end(), key) != completed_.end();
}

void LearnDialog::refreshMarks() {
    count_->setText(countText());
    std::size_t at = 0;
    const auto& levels = courseLevels();
    for (std::size_t l = 0; l < levels.size(); ++l) {
        // The flat index runs on across levels: with 3 lessons in the first level, the third
        // lesson of the second level is button 3 + 2 = 5.
        for (std::size_t i = 0; i < levels[l].lessons.size(); ++i, ++at) {
            QPushButton* button = lessonButtons_[at];
            button->setText(lessonButtonText(isComplete(lessonKey(levels[l], levels[l].lessons[i])),
                                             levels[l].lessons[i]));
            const bool shown = shown_ && shown_->first == l && shown_->second == i;
            if (button->property("shown").toBool() != shown) {
                button->setProperty("shown", shown);
                // The style sheet has to be applied again for the changed property to show. The
                // check above spares the other buttons this work, so going from one lesson to
                // another repolishes two.
                button->style()->unpolish(button);
                button->style()->polish(button);
            }
        }
    }
    // Before a lesson has been chosen, the tick box is hidden and has no state to show.
    if (shown_) {
        const Level& level = levels[shown_->first];
        complete_->setChecked(isComplete(lessonKey(level, level.lessons[shown_->second])));
    }
}

void LearnDialog::showLesson(std::size_t levelIndex, std::size_t lessonIndex) {
    const auto& levels = courseLevels();
    // Indexes outside the catalogue leave the page as it was. The level is checked first, because
    // the second test reads from it.
    if (levelIndex >= levels.size() || lessonIndex >= levels[levelIndex].lessons.size()) return;
    // Set before refreshMarks runs, which uses it to highlight the button and set the tick.
    shown_ = {levelIndex, lessonIndex};
    const Lesson& lesson = levels[levelIndex].lessons[lessonIndex];
    placeholder_->hide();
    title_->setText(QString::fromStdString(lesson.title));
    goal_->setText(QStringLiteral("Goal: ") + QString::fromStdString(lesson.objective));
    explanation_->setText(QString::fromStdString(lesson.explanation));
    hint_->setText(QString::fromUtf8("💡 ") + QString::fromStdString(lesson.hint));
    for (QWidget* part :
         std::initializer_list<QWidget*>{title_, goal_, explanation_, hint_, complete_}) {
        part->show();
    }
    // A save error belongs to the earlier action, so it doesn't carry over to the newly shown
    // lesson.
    error_->hide();
    refreshMarks();
}

// Records the new state of the tick box for the lesson on the page. The list in memory changes
// first and is then written out whole; if the write fails, the mark stays for as long as the
// dialog lives and the error tells the user that it wasn't saved.
void LearnDialog::markShown(bool complete) {
    if (!shown_) return;
    const Level& level = courseLevels()[shown_->first];
    const std::string key = lessonKey(level, level.lessons[shown_->second]);
    // The list is moved into markLesson and replaced by what it returns, so completed_ must not be
    // read between the two.
    completed_ = markLesson(std::move(completed_), key, complete);
    // Written back in every case, so a damaged record is replaced by a sound one.
    const WriteStatus written = kv_.set(COURSE_PROGRESS_KEY, serializeCourseProgress(completed_));
    if (written.ok()) {
        error_->hide();
    } else {
        error_->setText(QStringLiteral("Your progress could not be saved: ") +
                        QString::fromStdString(*written.error));
        error_->show();
    }
    // Runs after a failed save too, so the count and the list agree with the tick the user sees.
    refreshMarks();
}

}  // namespace voltaro
