#include "ui/inspector/inspector_panel.h"

#include <algorithm>

#include <QLabel>
#include <QVBoxLayout>

#include "model/catalog.h"

namespace voltaro {

namespace {

const Component* selectedComponent(const CircuitState& state) {
    if (!state.selectedId) return nullptr;
    const auto& parts = *state.components;
    auto found = std::find_if(parts.begin(), parts.end(),
                              [&](const Component& c) { return c.id == *state.selectedId; });
    return found != parts.end() ? &*found : nullptr;
}

}  // namespace

InspectorPanel::InspectorPanel(CircuitStore& store, QWidget* parent)
    : QFrame(parent), store_(store) {
    setObjectName(QStringLiteral("inspector"));
    setProperty("themeRole", "inspector");
    setFixedWidth(WIDTH);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    auto* heading = new QLabel(QStringLiteral("Properties"));
    heading->setObjectName(QStringLiteral("inspectorHeading"));
    column->addWidget(heading);
    empty_ = new QLabel(QString::fromUtf8(EMPTY_TEXT));
    empty_->setObjectName(QStringLiteral("inspectorEmpty"));
    empty_->setWordWrap(true);
    column->addWidget(empty_);
    componentLabel_ = new QLabel;
    componentLabel_->setObjectName(QStringLiteral("inspectorComponent"));
    componentLabel_->setWordWrap(true);
    column->addWidget(componentLabel_);
    column->addStretch(1);

    unsubscribe_ = store_.subscribe([this](const CircuitState& now, const CircuitState& before) {
        if (now.selectedId != before.selectedId || now.components != before.components) refresh();
    });
    refresh();
}

InspectorPanel::~InspectorPanel() {
    if (unsubscribe_) unsubscribe_();
}

QString InspectorPanel::shownText() const {
    return empty_->isVisibleTo(this) ? empty_->text() : componentLabel_->text();
}

void InspectorPanel::refresh() {
    const Component* part = selectedComponent(store_.state());
    empty_->setVisible(part == nullptr);
    componentLabel_->setVisible(part != nullptr);
    componentLabel_->setText(part ? QString::fromStdString(componentLabel(part->type)) : QString());
}

}  // namespace voltaro
