/*
 * Builds the settings form and keeps it in step with the circuit store in both directions. A click
 * sends a one-field update to the store; the subscription then compares the settings before and
 * after, and showSettings copies the stored values back into the controls. Theme buttons are
 * matched to THEMES by position, and the speed box carries the stored word as item data beside its
 * visible label. The subscription lasts until the destructor ends it.
 */
#include "ui/dialogs/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_style.h"
#include "ui/shell/themes.h"

namespace voltaro {

namespace {

// These words are what is written to and looked up from simSpeed; their order is the order in the
// box.
const char* const SPEEDS[] = {"slow", "normal", "fast"};

// Raises only the first letter, so "slow" becomes "Slow". The empty check is needed because an
// empty string has no character 0 to assign.
QString capitalised(const char* word) {
    QString text = QString::fromLatin1(word);
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

// Changing a dynamic property does not by itself make a style sheet match its property selectors
// again; taking the style off and putting it back does.
void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

}  // namespace

SettingsDialog::SettingsDialog(CircuitStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("settingsDialog"));
    auto* column = plainColumn(this, 16);

    auto addSection = [this, column](const char* title) {
        auto* section = new QVBoxLayout;
        section->setSpacing(8);
        // Section headings are shown in upper case.
        auto* heading = new QLabel(QString::fromLatin1(title).toUpper());
        heading->setProperty("settingsRole", "heading");
        heading->setProperty("textRole", "muted");
        headings_.push_back(heading);
        section->addWidget(heading);
        column->addLayout(section);
        return section;
    };

    QVBoxLayout* appearance = addSection("Appearance");
    auto* themes = new QHBoxLayout;
    themes->setSpacing(8);
    for (const std::string& key : THEMES) {
        auto* button = new QPushButton(QString::fromStdString(THEME_LABELS.at(key)));
        button->setObjectName(QStringLiteral("theme-%1").arg(QString::fromStdString(key)));
        button->setProperty("themeChoice", true);
        button->setCursor(Qt::PointingHandCursor);
        // The key is captured by value, so each button keeps its own copy after the loop has moved
        // on.
        connect(button, &QPushButton::clicked, this,
                [this, key]() { store_.updateSettings({.theme = key}); });
        themes->addWidget(button);
        themeButtons_.push_back(button);
    }
    themes->addStretch(1);
    appearance->addLayout(themes);

    QVBoxLayout* simulation = addSection("Simulation");
    grid_ = new QCheckBox(QStringLiteral("Show canvas grid"));
    grid_->setObjectName(QStringLiteral("settingGrid"));
    // clicked comes from the user's action and not from setChecked, so showing a stored value does
    // not write it back to the store. The other tick boxes rely on the same.
    connect(grid_, &QCheckBox::clicked, this,
            [this](bool on) { store_.updateSettings({.gridVisible = on}); });
    simulation->addWidget(grid_);
    auto* speedRow = new QHBoxLayout;
    speedRow->setSpacing(8);
    speedLabel_ = new QLabel(QStringLiteral("Simulation speed"));
    speedRow->addWidget(speedLabel_);
    speed_ = new QComboBox;
    speed_->setObjectName(QStringLiteral("settingSpeed"));
    for (const char* speed : SPEEDS)
        speed_->addItem(capitalised(speed), QString::fromLatin1(speed));
    speedLabel_->setBuddy(speed_);
    // activated: only what the user picks is written, not the value shown from the store.
    connect(speed_, &QComboBox::activated, this, [this](int index) {
        // Index -1 has no item data and would store an empty speed.
        if (index < 0) return;
        store_.updateSettings({.simSpeed = speed_->itemData(index).toString().toStdString()});
    });
    speedRow->addWidget(speed_);
    speedRow->addStretch(1);
    simulation->addLayout(speedRow);

    QVBoxLayout* defaults = addSection("Project defaults");
    confirm_ = new QCheckBox(QStringLiteral("Confirm before delete"));
    confirm_->setObjectName(QStringLiteral("settingConfirm"));
    connect(confirm_, &QCheckBox::clicked, this,
            [this](bool on) { store_.updateSettings({.confirmBeforeDelete = on}); });
    defaults->addWidget(confirm_);
    autoSave_ = new QCheckBox(QStringLiteral("Auto-save"));
    autoSave_->setObjectName(QStringLiteral("settingAutoSave"));
    connect(autoSave_, &QCheckBox::clicked, this,
            [this](bool on) { store_.updateSettings({.autoSaveEnabled = on}); });
    defaults->addWidget(autoSave_);
    column->addStretch(1);

    // Only the tick boxes' labels follow the theme; the square keeps its dark tick on white.
    followTheme(this, [this]() {
        for (QCheckBox* box : {grid_, confirm_, autoSave_}) useThemeText(box);
    });
    // Other changes to the circuit state leave the controls alone.
    unsubscribe_ = store_.subscribe([this](const CircuitState& now, const CircuitState& before) {
        if (!(now.settings == before.settings)) showSettings();
    });
    // Gives the controls their first values. It must come after all of them are created, as
    // showSettings uses each one.
    showSettings();
}

// The subscribed callback holds this, so it must be removed before the dialog is gone, as the
// store may live on.
SettingsDialog::~SettingsDialog() {
    if (unsubscribe_) unsubscribe_();
}

void SettingsDialog::showSettings() {
    const Settings& settings = store_.state().settings;
    for (std::size_t i = 0; i < themeButtons_.size(); ++i) {
        // A theme outside the four highlights none.
        const bool current = settings.theme == THEMES[i];
        // Only buttons whose state differs are restyled: going from the first theme to the third
        // touches those two. A property not yet set reads as false, so at first only the current
        // theme's button changes.
        if (themeButtons_[i]->property("current").toBool() != current) {
            themeButtons_[i]->setProperty("current", current);
            repolish(themeButtons_[i]);
        }
    }
    // The blockers last to the end of the function, so the setters below announce nothing to
    // listeners on these controls.
    const QSignalBlocker quietGrid(grid_);
    const QSignalBlocker quietSpeed(speed_);
    const QSignalBlocker quietConfirm(confirm_);
    const QSignalBlocker quietAutoSave(autoSave_);
    grid_->setChecked(settings.gridVisible);
    // A stored speed outside the three shows no choice.
    speed_->setCurrentIndex(speed_->findData(QString::fromStdString(settings.simSpeed)));
    confirm_->setChecked(settings.confirmBeforeDelete);
    autoSave_->setChecked(settings.autoSaveEnabled);
}

}  // namespace voltaro
