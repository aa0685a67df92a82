/*
 * Shows the circuit's findings as a list of boxes and keeps it in step with the store. A change of
 * components, wires or solve result leads to a new diagnosis, which replaces the boxes only if the
 * findings or their shown texts differ. Activating a box sends its finding back to the dialog,
 * which selects the finding's first component in the store. The findings and their shown messages
 * are kept as two lists with matching indexes, so they must be replaced together.
 */
#include "ui/dialogs/diagnostics_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "analysis/finding_text.h"
#include "analysis/netlist.h"
#include "ui/dialogs/dialog_style.h"

namespace voltaro {

namespace {

const char* markOf(const std::string& severity) {
    if (severity == "error") return "⛔";
    if (severity == "warning") return "⚠";
    // Any severity other than "error" and "warning" gets the information mark, an unknown one
    // included.
    return "ℹ";
}

}  // namespace

QString shownFindingMessage(const Finding& finding, const std::vector<Component>& components) {
    return QString::fromStdString(readableFindingMessage(finding, components));
}

FindingBox::FindingBox(const Finding& finding, const QString& shownMessage, QWidget* parent)
    : QFrame(parent), finding_(finding) {
    setObjectName(QStringLiteral("finding"));
    // These properties are set before the box is first polished, so a style sheet that selects on
    // them applies without a repolish.
    setProperty("ownFace", true);
    setProperty("severity", QString::fromStdString(finding.severity));
    // The box carries its own background (from the theme, by severity), so its colours read
    // in every theme.
    auto* row = new QVBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    label_ =
        new QLabel(QString::fromUtf8(markOf(finding.severity)) + QLatin1Char(' ') + shownMessage);
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::PlainText);
    row->addWidget(label_);
    // A finding without components has nothing to select, so its box takes no keyboard focus and
    // shows no hand cursor. It still emits activated on a click, and onActivated ignores that.
    if (!finding.componentIds.empty()) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
}

QString FindingBox::text() const {
    return label_->text();
}

void FindingBox::mouseReleaseEvent(QMouseEvent* event) {
    // The widget that got the press also gets the release, even when the pointer has left it. The
    // position check lets the user cancel a click by dragging off the box first.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit activated(finding_);
    }
    QFrame::mouseReleaseEvent(event);
}

void FindingBox::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        emit activated(finding_);
        // Returning here keeps the handled key from reaching the base class, which would pass it
        // on to the parent.
        return;
    }
    QFrame::keyPressEvent(event);
}

DiagnosticsDialog::DiagnosticsDialog(CircuitStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("diagnosticsDialog"));
    auto* column = plainColumn(this, 12);

    // The whole content scrolls in the dialog box, the explanation under the findings.
    list_ = new QWidget;
    list_->setObjectName(QStringLiteral("findingsList"));
    listLayout_ = plainColumn(list_, 8);
    noIssues_ = new QLabel(QString::fromLatin1(NO_ISSUES_TEXT));
    noIssues_->setObjectName(QStringLiteral("noIssues"));
    listLayout_->addWidget(noIssues_);
    column->addWidget(list_);

    auto* divider = new QFrame;
    divider->setObjectName(QStringLiteral("diagnosticsDivider"));
    divider->setProperty("themeRole", "divider");
    divider->setFixedHeight(1);
    column->addWidget(divider);

    aiExplainSlot_ = new QVBoxLayout;
    aiExplainSlot_->setObjectName(QStringLiteral("aiExplainSlot"));
    aiExplainSlot_->setContentsMargins(0, 0, 0, 0);
    aiExplainSlot_->setSpacing(8);
    column->addLayout(aiExplainSlot_);
    column->addStretch(1);

    setTextStyle(noIssues_, "muted", 12);

    unsubscribe_ = store_.subscribe([this](const CircuitState& now, const CircuitState& before) {
        // These three are what the diagnosis and the shown names are made from, so other state
        // changes cost no new diagnosis.
        if (now.components != before.components || now.wires != before.wires ||
            now.solveResult != before.solveResult) {
            recompute();
        }
    });
    // The subscription reports later changes, so the first list has to be made here.
    recompute();
}

DiagnosticsDialog::~DiagnosticsDialog() {
    // The callback captures this, so the subscription must end before the dialog is gone.
    if (unsubscribe_) unsubscribe_();
}

void DiagnosticsDialog::recompute() {
    const CircuitState& state = store_.state();
    const Netlist graph = buildGraph(*state.components, *state.wires);
    std::vector<Finding> next = diagnoseCircuit(graph, state.solveResult.get());
    // Every tick publishes a new solve result; most leave the findings as they were, and the
    // list (with its scroll position and focus) stays untouched then.
    std::vector<QString> shown;
    for (const Finding& finding : next)
        shown.push_back(shownFindingMessage(finding, *state.components));
    // The flag lets the first run through even when the circuit has no findings, since the empty
    // new lists would equal the empty members. The shown texts are compared as well because they
    // also depend on the components, not on the finding alone.
    if (computed_ && next == findings_ && shown == shown_) return;
    computed_ = true;
    findings_ = std::move(next);
    shown_ = std::move(shown);
    rebuildList();
    // Emitted last, so a listener that reads findings() or boxes() gets the new state.
    emit findingsChanged();
}

void DiagnosticsDialog::rebuildList() {
    // boxes() returns its own vector, so deleting a box, which also takes it out of the layout,
    // doesn't disturb this loop.
    for (FindingBox* box : boxes()) delete box;
    noIssues_->setVisible(findings_.empty());
    int at = 0;
    for (std::size_t k = 0; k < findings_.size(); ++k) {
        const Finding& finding = findings_[k];
        auto* box = new FindingBox(finding, shown_[k], list_);
        connect(box, &FindingBox::activated, this, &DiagnosticsDialog::onActivated);
        // Index 0 belongs to the "no issues" label, which keeps its place in the layout while
        // hidden. The first finding goes to index 1, the second to 2.
        listLayout_->insertWidget(1 + at++, box);
    }
}

std::vector<FindingBox*> DiagnosticsDialog::boxes() const {
    std::vector<FindingBox*> found;
    for (int i = 0; i < listLayout_->count(); ++i) {
        // The cast gives null for the label, which leaves just the finding boxes, in layout order.
        if (auto* box = qobject_cast<FindingBox*>(listLayout_->itemAt(i)->widget())) {
            found.push_back(box);
        }
    }
    return found;
}

void DiagnosticsDialog::onActivated(const Finding& finding) {
    if (finding.componentIds.empty()) return;
    store_.selectComponent(finding.componentIds.front());
}

}  // namespace voltaro
