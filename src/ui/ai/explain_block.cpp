/*
 * Sets up an AnswerBlock on the store's diagnosis request. Each click gathers the circuit summary,
 * the findings and the board sketches afresh, so the request describes the circuit as it stands
 * then, not when the block was built.
 */
#include "ui/ai/explain_block.h"

#include "ai/chat_context.h"
#include "analysis/circuit_summary.h"

namespace voltaro {

ExplainBlock::ExplainBlock(AiStore& ai, CircuitStore& circuit,
                           std::function<std::vector<Finding>()> findings, QWidget* parent)
    : AnswerBlock(
          ai, &AiState::diagnosis,
          Look{BUTTON_TEXT, RUNNING_TEXT, "explainWithAi", "explainError", "explanation", 8},
          [&ai, &circuit, findings = std::move(findings)]() {
              ai.runAiDiagnosis(summarizeCircuit(circuit.getCircuit()), findings(),
                                boardSketches(*circuit.state().components));
          },
          parent) {
    setObjectName(QStringLiteral("explainBlock"));
}

}  // namespace voltaro
