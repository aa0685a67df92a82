/*
 * Shows the active project's circuits as a row of tabs with an add button after them. A tab
 * changes nothing in the store: it turns mouse and keys into signals that carry its circuit id,
 * and the row answers them with store actions. The store's change notice then leads to refresh,
 * which brings the tabs in line with the state. Renaming happens inside the tab, where a line edit
 * takes the label's place until Enter, Escape or loss of focus ends it.
 */
#include "ui/palette/circuit_tabs.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

#include "ui/shell/confirm_delete.h"

namespace voltaro {

namespace {

// A style sheet rule that selects on a dynamic property is not evaluated again when the property
// changes; unpolishing and polishing the widget forces it.
void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

}  // namespace

CircuitTab::CircuitTab(std::string circuitId, QWidget* parent)
    : QFrame(parent), circuitId_(std::move(circuitId)) {
    setObjectName(QStringLiteral("circuitTab"));
    setProperty("tabRole", "tab");
    setProperty("active", false);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // In the Tab order: Enter or Space opens the circuit, F2 renames it, Delete deletes it.
    // A click does not take the focus: it opens the circuit, whose canvas takes it.
    setFocusPolicy(Qt::TabFocus);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 6, 4);
    row->setSpacing(4);
    label_ = new QLabel;
    label_->setObjectName(QStringLiteral("circuitTabName"));
    row->addWidget(label_);
    editor_ = new QLineEdit;
    editor_->setObjectName(QStringLiteral("circuitTabEditor"));
    editor_->setFixedWidth(EDIT_WIDTH);
    editor_->hide();
    // The editor's keys and focus loss are handled in this tab's eventFilter, which is where a
    // rename ends.
    editor_->installEventFilter(this);
    row->addWidget(editor_);

    delete_ = new QPushButton(QStringLiteral("×"));
    delete_->setObjectName(QStringLiteral("circuitTabDelete"));
    delete_->setProperty("tabRole", "close");
    delete_->setCursor(Qt::PointingHandCursor);
    delete_->setFocusPolicy(Qt::NoFocus);
    // The hidden button keeps its place in the row, so the tab does not change width as the
    // pointer enters and leaves.
    QSizePolicy keepRoom = delete_->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    delete_->setSizePolicy(keepRoom);
    delete_->hide();
    row->addWidget(delete_);
    connect(delete_, &QPushButton::clicked, this, [this]() { emit deleteRequested(circuitId_); });
}

void CircuitTab::setName(const QString& name) {
    // The label check lets the first call through even when the name equals the initial empty one,
    // so the accessible names are set in that case too.
    if (name == name_ && !label_->text().isEmpty()) return;
    name_ = name;
    setAccessibleName(name);
    setAccessibleDescription(QStringLiteral("Circuit tab"));
    delete_->setAccessibleName(QStringLiteral("Delete ") + name);
    updateElidedName();
}

// Cuts the name to NAME_WIDTH pixels and offers the full name as a tooltip only when something was
// cut. The label is polished first so that its font metrics are those of the styled font.
void CircuitTab::updateElidedName() {
    label_->ensurePolished();
    label_->setText(label_->fontMetrics().elidedText(name_, Qt::ElideRight, NAME_WIDTH));
    label_->setToolTip(label_->text() != name_ ? name_ : QString());
}

void CircuitTab::setActive(bool active) {
    // refresh calls this for every tab, so an unchanged state returns before the restyling.
    if (property("active").toBool() == active) return;
    setProperty("active", active);
    repolish(this);
    // The label is restyled as well, for rules that style it by the tab's active property.
    repolish(label_);
}

void CircuitTab::setDeletable(bool deletable) {
    deletable_ = deletable;
    // The button shows only while deleting is allowed, the pointer is over the tab and no rename
    // is open; the other places that show it keep to the same three conditions.
    delete_->setVisible(deletable_ && hovered_ && !isEditing());
}

void CircuitTab::startEditing() {
    // Filled from the full name, not from the label, whose text may be cut; otherwise the ellipsis
    // could be saved as part of the name.
    editor_->setText(name_);
    label_->hide();
    delete_->hide();
    editor_->show();
    editor_->setFocus(Qt::OtherFocusReason);
    editor_->selectAll();
}

bool CircuitTab::isEditing() const {
    // The editor's own shown state is the only record of an open rename. Asking relative to the
    // tab keeps the answer right while the tab itself is not on screen.
    return editor_->isVisibleTo(this);
}

void CircuitTab::finishEditing(bool keep) {
    // Hiding the focused editor makes it lose focus, which calls this again through eventFilter
    // with keep set. By then isEditing() is false and the second call stops here, so Escape does
    // not turn into a save and Enter reports the name once.
    if (!isEditing()) return;
    const QString text = editor_->text();
    editor_->hide();
    label_->show();
    delete_->setVisible(deletable_ && hovered_);
    // Sent last, when the label is back and isEditing() is false, because the receiver may change
    // the store and so refresh this tab.
    if (keep) emit renameFinished(circuitId_, text);
}

bool CircuitTab::eventFilter(QObject* watched, QEvent* event) {
    // Losing focus in any other way keeps the name, so a click elsewhere saves it.
    if (watched == editor_ && event->type() == QEvent::FocusOut) finishEditing(true);
    if (watched == editor_ && event->type() == QEvent::KeyPress) {
        // Enter keeps the new name, Escape gives it up; either way the keys go back to the
        // tab. Taken here, so the key does not travel on and open the circuit as well.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            finishEditing(key != Qt::Key_Escape);
            setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void CircuitTab::keyPressEvent(QKeyEvent* event) {
    // Keys the line edit does not use travel up to this tab; during a rename they must not open,
    // rename or delete the circuit.
    if (isEditing()) return QFrame::keyPressEvent(event);
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            emit clicked(circuitId_);
            break;
        case Qt::Key_F2:
            // F2 uses the double-click signal, so it too switches to the circuit before the rename
            // opens.
            emit doubleClicked(circuitId_);
            break;
        case Qt::Key_Delete:
            // For a circuit that may not be deleted the key does nothing, yet it is still accepted
            // below.
            if (deletable_) emit deleteRequested(circuitId_);
            break;
        default:
            return QFrame::keyPressEvent(event);
    }
    event->accept();
}

void CircuitTab::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (!hasFocus()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x3b, 0x82, 0xf6), 2));
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on the outline, so an inset of 1 keeps it inside: in a tab 100
    // wide the lines run at 1 and 99 and paint from 0 to 100.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}

// A release outside the tab cancels the click. The second release of a double-click arrives with
// the rename already open; without the isEditing() check it would send the focus to the canvas and
// end the rename.
void CircuitTab::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        !isEditing()) {
        emit clicked(circuitId_);
    }
    QFrame::mouseReleaseEvent(event);
}

void CircuitTab::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !isEditing()) emit doubleClicked(circuitId_);
}

void CircuitTab::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    delete_->setVisible(deletable_ && !isEditing());
    QFrame::enterEvent(event);
}

void CircuitTab::leaveEvent(QEvent* event) {
    hovered_ = false;
    delete_->hide();
    QFrame::leaveEvent(event);
}

// A new font or style changes the text's width, so the name is cut afresh.
void CircuitTab::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        updateElidedName();
    }
    QFrame::changeEvent(event);
}

CircuitTabs::CircuitTabs(CircuitStore& store, QWidget* parent) : QFrame(parent), store_(store) {
    setObjectName(QStringLiteral("circuitTabs"));
    setProperty("themeRole", "tabs");
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(12, 4, 12, 4);
    row_->setSpacing(4);
    add_ = new QPushButton(QStringLiteral("+"));
    add_->setObjectName(QStringLiteral("addCircuit"));
    add_->setProperty("tabRole", "add");
    add_->setAccessibleName(QStringLiteral("Add circuit"));
    add_->setToolTip(QStringLiteral("Add circuit"));
    add_->setCursor(Qt::PointingHandCursor);
    add_->setFocusPolicy(Qt::TabFocus);
    row_->addWidget(add_);
    row_->addStretch(1);
    connect(add_, &QPushButton::clicked, this, &CircuitTabs::onAdd);

    // Other state changes, such as edits to settings, do not touch the tabs. The callback captures
    // this, so the destructor has to unsubscribe.
    unsubscribe_ = store_.subscribe([this](const CircuitState& now, const CircuitState& before) {
        if (now.projects != before.projects || now.activeProjectId != before.activeProjectId ||
            now.activeCircuitId != before.activeCircuitId) {
            refresh();
        }
    });
    refresh();
}

CircuitTabs::~CircuitTabs() {
    if (unsubscribe_) unsubscribe_();
}

std::vector<CircuitTab*> CircuitTabs::tabs() const {
    return tabs_;
}

CircuitTab* CircuitTabs::tabFor(const std::string& circuitId) const {
    for (auto* tab : tabs_) {
        if (tab->circuitId() == circuitId) return tab;
    }
    return nullptr;
}

std::optional<std::string> CircuitTabs::editingId() const {
    for (auto* tab : tabs_) {
        if (tab->isEditing()) return tab->circuitId();
    }
    return std::nullopt;
}

void CircuitTabs::refresh() {
    const CircuitState& state = store_.state();
    const Project* project =
        state.activeProjectId ? findProject(state.projects, *state.activeProjectId) : nullptr;
    setVisible(project != nullptr);
    const std::vector<ProjectCircuit> none;
    const auto& circuits = project ? project->circuits : none;

    // Tabs are kept, not rebuilt, while their circuits stay: a click that switches circuits
    // must not destroy the tab that is about to receive the double-click, nor an open rename.
    bool sameIds = circuits.size() == tabs_.size();
    // Ids are compared in order, so adding, removing or reordering circuits rebuilds the whole
    // row, while a rename or a switch only updates the tabs in place.
    for (std::size_t i = 0; sameIds && i < circuits.size(); ++i) {
        sameIds = tabs_[i]->circuitId() == circuits[i].id;
    }
    if (!sameIds) {
        for (auto* tab : tabs_) {
            row_->removeWidget(tab);
            tab->hide();
            // Deletion waits for the event loop, since the refresh may have been set off by a
            // signal from one of these very tabs. Until then the tab is hidden and out of the
            // layout.
            tab->deleteLater();
        }
        tabs_.clear();
        for (std::size_t i = 0; i < circuits.size(); ++i) {
            auto* tab = new CircuitTab(circuits[i].id, this);
            connect(tab, &CircuitTab::clicked, this, [this](const std::string& id) {
                store_.switchCircuit(id);
                emit canvasFocusRequested();
            });
            connect(tab, &CircuitTab::doubleClicked, this, [this](const std::string& id) {
                store_.switchCircuit(id);
                // Looked up again by id, because the switch may have led to a refresh that
                // replaced the tabs.
                if (auto* target = tabFor(id)) target->startEditing();
            });
            connect(tab, &CircuitTab::renameFinished, this, &CircuitTabs::onRenameFinished);
            connect(tab, &CircuitTab::deleteRequested, this, &CircuitTabs::onDeleteRequested);
            // Tabs take the positions from 0 up, which keeps the add button and the stretch behind
            // them.
            row_->insertWidget(static_cast<int>(i), tab);
            tab->show();
            tabs_.push_back(tab);
        }
    }
    const std::string activeId =
        project && activeCircuitOf(*project) ? activeCircuitOf(*project)->id : std::string();
    for (std::size_t i = 0; i < circuits.size(); ++i) {
        tabs_[i]->setName(QString::fromStdString(circuits[i].name));
        tabs_[i]->setActive(circuits[i].id == activeId);
        // A project's last circuit cannot be deleted from its tab.
        tabs_[i]->setDeletable(circuits.size() > 1);
    }
}

void CircuitTabs::onRenameFinished(const std::string& id, const QString& text) {
    const QString trimmed = text.trimmed();
    // A blank name is dropped and the tab goes on showing the old one; otherwise outer spaces are
    // removed, so " Pump " is stored as "Pump".
    if (trimmed.isEmpty()) return;
    store_.renameCircuit(id, trimmed.toStdString());
}

void CircuitTabs::onDeleteRequested(const std::string& id) {
    const CircuitTab* tab = tabFor(id);
    if (!tab) return;
    const QString message = QStringLiteral("Delete circuit \"%1\"?").arg(tab->name());
    // A false answer leaves the circuit and the focus as they are.
    if (!confirmDeleteIfNeeded(store_.state().settings.confirmBeforeDelete, message, this)) return;
    store_.deleteCircuit(id);
    emit canvasFocusRequested();
}

void CircuitTabs::onAdd() {
    const CircuitState& state = store_.state();
    const Project* project =
        state.activeProjectId ? findProject(state.projects, *state.activeProjectId) : nullptr;
    if (!project) return;
    // Numbered by the count plus one: with two circuits the new one is "Circuit 3". Tabs are
    // matched by id, not by this name.
    store_.addCircuit("Circuit " + std::to_string(project->circuits.size() + 1));
    emit canvasFocusRequested();
}

}  // namespace voltaro
