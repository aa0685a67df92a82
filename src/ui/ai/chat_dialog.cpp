/*
 * Shows the store's conversation as rows of bubbles and sends new questions with a summary of the
 * circuit and its context. Sending and stopping only call the store; the display follows through
 * the subscription, which passes the old and new state to refresh(). That rebuilds the bubbles
 * when the messages differ and updates the thinking line, Stop button, error and Send button on
 * each notice. Bubble widths depend on the viewport, so they are set after a rebuild and again on
 * each resize.
 */
#include "ui/ai/chat_dialog.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ai/api_client.h"
#include "ai/chat_context.h"
#include "analysis/circuit_summary.h"
#include "ui/ai/ai_widgets.h"
#include "ui/dialogs/dialog_style.h"

namespace voltaro {

ChatDialog::ChatDialog(AiStore& ai, CircuitStore& circuit, QWidget* parent)
    : QWidget(parent), ai_(ai), circuit_(circuit) {
    setObjectName(QStringLiteral("chatDialog"));
    QVBoxLayout* column = plainColumn(this, 8);

    conversation_ = new QScrollArea;
    conversation_->setObjectName(QStringLiteral("chatConversation"));
    conversation_->setWidgetResizable(true);
    conversation_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    conversation_->setFrameShape(QFrame::NoFrame);
    // White in every theme, with its own dark texts (the theme's chat roles).
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("chatMessages"));
    messages_ = new QVBoxLayout(inner);
    messages_->setContentsMargins(8, 8, 8, 8);
    messages_->setSpacing(8);
    empty_ = new QLabel(QString::fromUtf8(EMPTY_TEXT));
    empty_->setObjectName(QStringLiteral("chatEmpty"));
    empty_->setWordWrap(true);
    empty_->setProperty("chatRole", "note");
    messages_->addWidget(empty_);
    thinking_ = new QLabel(QString::fromUtf8(THINKING_TEXT));
    thinking_->setObjectName(QStringLiteral("chatThinking"));
    thinking_->setProperty("chatRole", "note");
    // The thinking line and the stretch stay last in this layout. rebuildBubbles() puts the
    // message rows in front of them, and the stretch keeps a short conversation at the top.
    messages_->addWidget(thinking_, 0, Qt::AlignLeft);
    messages_->addStretch(1);
    conversation_->setWidget(inner);
    // The viewport is watched, not the dialog, because its width also changes when the vertical
    // scroll bar comes or goes.
    conversation_->viewport()->installEventFilter(this);
    column->addWidget(conversation_, 1);

    error_ = errorLabel();
    error_->setObjectName(QStringLiteral("chatError"));
    column->addWidget(error_);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    input_ = new QLineEdit;
    input_->setObjectName(QStringLiteral("chatInput"));
    input_->setPlaceholderText(QStringLiteral("Ask a question\u2026"));
    row->addWidget(input_, 1);
    send_ = new QPushButton(QStringLiteral("Send"));
    send_->setObjectName(QStringLiteral("chatSend"));
    row->addWidget(send_);
    stop_ = new QPushButton(QStringLiteral("Stop"));
    stop_->setObjectName(QStringLiteral("chatStop"));
    stop_->setToolTip(QStringLiteral("Stop waiting for this answer"));
    row->addWidget(stop_);
    column->addLayout(row);

    connect(send_, &QPushButton::clicked, this, &ChatDialog::send);
    connect(stop_, &QPushButton::clicked, this, [this]() { ai_.stopChat(); });
    connect(input_, &QLineEdit::returnPressed, this, &ChatDialog::send);
    connect(input_, &QLineEdit::textChanged, this, &ChatDialog::updateSendEnabled);

    unsubscribe_ =
        ai_.subscribe([this](const AiState& now, const AiState& before) { refresh(now, &before); });
    // There is no earlier state on the first draw. The null pointer forces a rebuild, so a
    // conversation already held by the store appears when the dialog opens.
    refresh(ai_.state(), nullptr);
}

ChatDialog::~ChatDialog() {
    if (unsubscribe_) unsubscribe_();
}

std::vector<QLabel*> ChatDialog::bubbles() const {
    return bubbles_;
}

bool ChatDialog::thinkingShown() const {
    // Asks for visibility relative to this widget, so the answer is right even while the dialog
    // itself is not on screen.
    return thinking_->isVisibleTo(this);
}

void ChatDialog::send() {
    const std::string text = trimmed(input_->text().toStdString());
    // The Return key gets here without passing the Send button, so its disabled state alone would
    // not stop an empty message or a second request during a running one.
    if (text.empty() || ai_.state().chat.loading) return;
    input_->clear();
    ai_.sendChatMessage(text, summarizeCircuit(circuit_.getCircuit()),
                        chatContext(circuit_.state()));
}

void ChatDialog::refresh(const AiState& now, const AiState* before) {
    // Rebuilding destroys the labels and with them any text the user has selected, so changes to
    // the loading flag or the error alone leave the bubbles in place.
    if (!before || now.chatMessages != before->chatMessages) rebuildBubbles(now.chatMessages);
    thinking_->setVisible(now.chat.loading);
    stop_->setVisible(now.chat.loading);
    showError(error_, now.chat.error);
    updateSendEnabled();
}

void ChatDialog::rebuildBubbles(const std::vector<ChatMessage>& messages) {
    for (QLabel* bubble : bubbles_) {
        // Each bubble sits in a row widget of its own.
        delete bubble->parentWidget();
    }
    // Deleting the rows also destroyed the bubbles and Copy buttons inside them. Both lists now
    // hold dangling pointers and must be emptied before anything reads them.
    bubbles_.clear();
    copyButtons_.clear();
    empty_->setVisible(messages.empty());
    // Looked up after the old rows are gone, since they would shift the index. With only the empty
    // note in front, it is 1: two messages go in at 1 and 2, and the thinking line moves to 3.
    int at = messages_->indexOf(thinking_);
    for (const ChatMessage& message : messages) {
        const bool user = message.role == "user";
        auto* rowWidget = new QWidget;
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        auto* bubble = new QLabel(fromUtf8(message.content));
        bubble->setObjectName(user ? QStringLiteral("userBubble")
                                   : QStringLiteral("assistantBubble"));
        // Models answer in Markdown (headings, emphasis, lists, code); the label reads it
        // through QTextDocument::setMarkdown, which sets code in a fixed-pitch face. What
        // the user typed stays plain text.
        bubble->setTextFormat(user ? Qt::PlainText : Qt::MarkdownText);
        bubble->setWordWrap(true);
        bubble->setTextInteractionFlags(Qt::TextSelectableByMouse);
        bubble->setProperty("chatRole", user ? "user" : "assistant");
        // A stretch before the bubble pushes the user's messages to the right; the one added after
        // the assistant's column keeps those to the left.
        if (user) row->addStretch(1);
        if (user) {
            row->addWidget(bubble);
        } else {
            auto* column = new QVBoxLayout;
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(2);
            column->addWidget(bubble);
            auto* copy = new QPushButton(QStringLiteral("Copy"));
            copy->setObjectName(QStringLiteral("chatCopy"));
            copy->setToolTip(QStringLiteral("Copy this answer as Markdown text"));
            copy->setFlat(true);
            copy->setCursor(Qt::PointingHandCursor);
            copy->setProperty("chatRole", "copy");
            const QString text = fromUtf8(message.content);
            // The lambda keeps its own copy of the text, because the message reference does not
            // last until a click. With the button as context, the connection ends when the row is
            // deleted.
            connect(copy, &QPushButton::clicked, copy,
                    [text]() { QGuiApplication::clipboard()->setText(text); });
            column->addWidget(copy, 0, Qt::AlignLeft);
            row->addLayout(column);
            copyButtons_.push_back(copy);
        }
        if (!user) row->addStretch(1);
        messages_->insertWidget(at++, rowWidget);
        bubbles_.push_back(bubble);
    }
    // The new labels have no width limit yet, and no resize event need follow to give them one.
    fitBubbles();
}

void ChatDialog::fitBubbles() {
    // The 16 is the left and right margin of the message layout, 8 each. A viewport 416 wide
    // leaves 400, so bubbles may be 340 wide; a very narrow one stops at 40 and never yields a
    // negative limit.
    const int width = conversation_->viewport()->width() - 16;
    for (QLabel* bubble : bubbles_) {
        bubble->setMaximumWidth(std::max(40, static_cast<int>(width * BUBBLE_WIDTH_SHARE)));
    }
}

bool ChatDialog::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed. The base class decides the return value, so the viewport still
    // handles its own resize.
    if (watched == conversation_->viewport() && event->type() == QEvent::Resize) fitBubbles();
    return QWidget::eventFilter(watched, event);
}

void ChatDialog::updateSendEnabled() {
    send_->setEnabled(!ai_.state().chat.loading && !trimmed(input_->text().toStdString()).empty());
}

}  // namespace voltaro
