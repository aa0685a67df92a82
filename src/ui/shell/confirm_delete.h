#pragma once

#include <QString>

class QWidget;

namespace voltaro {

// The one confirmation step before every deletion. When `enabled` (the confirmBeforeDelete
// setting) is false it answers yes without asking; otherwise it asks with a modal OK/Cancel
// box and answers yes only for OK.
bool confirmDeleteIfNeeded(bool enabled, const QString& message, QWidget* parent = nullptr);

// The object name of the confirmation box, for finding it while it is open.
inline constexpr const char* CONFIRM_DELETE_BOX_NAME = "confirmDelete";

}  // namespace voltaro
