/*
 * Keeps one board's stored code and an editor's text equal in both directions. An edit goes
 * through store() into the circuit store, inside a transaction that leave() or the destructor
 * ends; a change in the store comes back through follow(). shownCode_ is compared first, so the
 * binding's own writes are not loaded back into the editor.
 */
#include "ui/editor/sketch_binding.h"

#include <algorithm>

#include "model/parts/properties.h"
#include "ui/editor/sketch_editor.h"
#include "ui/editor/sketch_parts.h"

namespace voltaro {

SketchBinding::SketchBinding(CircuitStore& store, std::string boardId, SketchEditor* editor)
    : QObject(editor), store_(store), boardId_(std::move(boardId)), editor_(editor) {
    shownCode_ = boardCode(store_.state(), boardId_);
    editor_->loadText(QString::fromStdString(shownCode_));
    connect(editor_, &SketchEditor::edited, this, &SketchBinding::store);
    connect(editor_, &SketchEditor::focusLeft, this, &SketchBinding::leave);
    unsubscribe_ = store_.subscribe([this](const CircuitState& now, const CircuitState& before) {
        if (now.components != before.components) follow(now);
        if (now.esp32Errors != before.esp32Errors) markError(now);
    });
    markError(store_.state());
}

void SketchBinding::markError(const CircuitState& state) {
    const auto found = state.esp32Errors.find(boardId_);
    const QString error = found != state.esp32Errors.end() && found->second
                              ? QString::fromStdString(*found->second)
                              : QString();
    editor_->setErrorMark(errorLineOf(error), error);
}

SketchBinding::~SketchBinding() {
    if (unsubscribe_) unsubscribe_();
    // An editor that goes away in the middle of an edit still closes it.
    if (editing_) store_.endTransaction();
}

void SketchBinding::follow(const CircuitState& state) {
    const std::string code = boardCode(state, boardId_);
    if (code == shownCode_) return;
    shownCode_ = code;
    editor_->loadText(QString::fromStdString(code));
    // The new text may have another line count, and the editor drops an error line past its end,
    // so the mark is set again after the load.
    markError(state);
}

void SketchBinding::store() {
    // Updated before the property is written, so follow() finds equal text and returns.
    shownCode_ = editor_->toPlainText().toStdString();
    editing_ = true;
    store_.beginTransaction();
    store_.setProperty(boardId_, "code", PropertyRecord(shownCode_));
}

void SketchBinding::leave() {
    if (!editing_) return;
    editing_ = false;
    store_.endTransaction();
}

}  // namespace voltaro
