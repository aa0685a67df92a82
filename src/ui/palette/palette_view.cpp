/*
 * Builds the scrolling parts column from the catalogue and turns input on a part into either a
 * drag or a request to place it. A part does neither itself: it emits signals, which the view
 * answers with startDrag or passes on as its own placeRequested. The constructor fills sections_
 * with each category title and its parts. Text typed in the search field runs filter over that
 * list, which hides widgets, and shownItems reads the hidden state back, so Enter in the field
 * follows what the filter left.
 */
#include "ui/palette/palette_view.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "model/parts/catalog.h"

namespace voltaro {
namespace {

const QColor FOCUS_RING(0x3b, 0x82, 0xf6);

}  // namespace

PaletteItem::PaletteItem(std::string type, const QString& label, QWidget* parent)
    : QLabel(label, parent), type_(std::move(type)) {
    setProperty("paletteRole", "item");
    // A long label wraps inside the column rather than widening it.
    setWordWrap(true);
    setObjectName(QStringLiteral("paletteItem-%1").arg(QString::fromStdString(type_)));
    setCursor(Qt::OpenHandCursor);
    // In the Tab order, so a keyboard alone can place parts.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label);
    setAccessibleDescription(QStringLiteral("Press Enter to place it on the canvas"));
}

void PaletteItem::keyPressEvent(QKeyEvent* event) {
    // Key_Return is the main key and Key_Enter the one on the keypad.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        emit placeRequested(type_);
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void PaletteItem::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    // The label is painted first, so the ring lies on top of its background and text.
    if (!hasFocus()) return;
    // The focus ring in the selection colour, inside the box's border.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(FOCUS_RING, 2));
    painter.setBrush(Qt::NoBrush);
    // A pen 2 wide is centred on its path, so a path 1 inside the edge covers the outermost 2
    // units without being clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}

// A left press only arms a drag; mouseMoveEvent starts it once the pointer has travelled far
// enough.
void PaletteItem::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QLabel::mousePressEvent(event);
    pressed_ = true;
    pressPos_ = event->position().toPoint();
    setCursor(Qt::ClosedHandCursor);
}

void PaletteItem::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
    // With a start distance of 10, a move of 6 across and 4 down adds up to 10 and starts the
    // drag, while 6 and 3 does not.
    if ((event->position().toPoint() - pressPos_).manhattanLength() <
        QApplication::startDragDistance())
        return;
    // The default runner returns only when the drag has ended, and the drag takes the button's
    // release for itself. The pressed state and the cursor are therefore reset here rather than
    // left to mouseReleaseEvent.
    pressed_ = false;
    emit dragRequested(this, pressPos_);
    setCursor(Qt::OpenHandCursor);
}

void PaletteItem::mouseReleaseEvent(QMouseEvent* event) {
    pressed_ = false;
    setCursor(Qt::OpenHandCursor);
    QLabel::mouseReleaseEvent(event);
}

PaletteView::PaletteView(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("palette"));
    setAccessibleName(QStringLiteral("Components"));
    setProperty("themeRole", "palette");
    setFixedWidth(WIDTH);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);

    auto* content = new QWidget;
    content->setProperty("themeRole", "paletteContent");
    content->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    auto* heading = new QLabel(QStringLiteral("Components"));
    heading->setObjectName(QStringLiteral("paletteHeading"));
    column->addWidget(heading);

    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("paletteSearch"));
    search_->setPlaceholderText(QStringLiteral("Search parts"));
    search_->setAccessibleName(QStringLiteral("Search parts"));
    search_->setClearButtonEnabled(true);
    column->addWidget(search_);
    connect(search_, &QLineEdit::textChanged, this, &PaletteView::filter);
    // Enter places the first part the search shows.
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        const auto shown = shownItems();
        // With a blank search every part is shown, and Enter would place the first one of the
        // catalogue.
        if (!search_->text().trimmed().isEmpty() && !shown.empty())
            emit placeRequested(shown.front()->type());
    });

    for (const auto& category : COMPONENT_CATEGORIES) {
        auto* section = new QVBoxLayout;
        section->setSpacing(6);
        auto* title = new QLabel(QString::fromStdString(category.label).toUpper());
        title->setProperty("paletteRole", "category");
        QFont font = title->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        title->setFont(font);
        section->addWidget(title);
        sections_.emplace_back(title, std::vector<PaletteItem*>{});
        for (const auto& type : category.types) {
            auto* item = new PaletteItem(type, QString::fromStdString(componentLabel(type)));
            connect(item, &PaletteItem::dragRequested, this, &PaletteView::startDrag);
            connect(item, &PaletteItem::placeRequested, this, &PaletteView::placeRequested);
            section->addWidget(item);
            sections_.back().second.push_back(item);
        }
        // The section's widgets get content as their parent only here; itemFor relies on that to
        // find them among the view's children.
        column->addLayout(section);
    }

    auto* note = new QLabel(QStringLiteral("Drag a part onto the canvas."));
    note->setObjectName(QStringLiteral("paletteNote"));
    note->setWordWrap(true);
    column->addWidget(note);
    // Takes up the spare height, so the sections stay together at the top when a search hides most
    // of them.
    column->addStretch(1);
    setWidget(content);

    runDrag_ = [](QDrag* drag, Qt::DropActions allowed) { drag->exec(allowed, Qt::CopyAction); };
}

void PaletteView::focusSearch() {
    search_->setFocus(Qt::ShortcutFocusReason);
    search_->selectAll();
}

// A part's type key counts as well as its label and category title. A title stays only while at
// least one of its parts does.
void PaletteView::filter(const QString& text) {
    const QString wanted = text.trimmed();
    for (auto& [title, items] : sections_) {
        // The category's own name matches all of its parts.
        const bool categoryMatches = title->text().contains(wanted, Qt::CaseInsensitive);
        bool any = false;
        for (PaletteItem* item : items) {
            const bool shown =
                wanted.isEmpty() || categoryMatches ||
                item->text().contains(wanted, Qt::CaseInsensitive) ||
                QString::fromStdString(item->type()).contains(wanted, Qt::CaseInsensitive);
            item->setVisible(shown);
            any = any || shown;
        }
        title->setVisible(any);
    }
}

// isHidden tells whether the item itself was hidden, not whether it is on screen, so the result
// also holds before the window is first shown.
std::vector<PaletteItem*> PaletteView::shownItems() const {
    std::vector<PaletteItem*> shown;
    for (const auto& [title, items] : sections_)
        for (PaletteItem* item : items)
            if (!item->isHidden()) shown.push_back(item);
    return shown;
}

// The runner must hold a function, since startDrag calls it without checking.
void PaletteView::setDragRunner(DragRunner runner) {
    runDrag_ = std::move(runner);
}

// Finds parts hidden by the search too, and returns null for a type the palette does not have.
PaletteItem* PaletteView::itemFor(const std::string& type) const {
    for (auto* item : findChildren<PaletteItem*>()) {
        if (item->type() == type) return item;
    }
    return nullptr;
}

void PaletteView::startDrag(PaletteItem* item, QPoint grabPoint) {
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(COMPONENT_MIME_TYPE),
                  QByteArray::fromStdString(item->type()));
    auto* drag = new QDrag(item);
    drag->setMimeData(mime);
    // The pixmap is sized in device pixels: an item of 160 by 30 at a ratio of 2 needs 320 by 60.
    // Setting the ratio on it lets render and the hot spot keep using the item's own coordinates.
    QPixmap picture(item->size() * item->devicePixelRatioF());
    picture.setDevicePixelRatio(item->devicePixelRatioF());
    picture.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, so whatever the item does not paint
    // stays transparent.
    item->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    drag->setPixmap(picture);
    drag->setHotSpot(grabPoint);
    runDrag_(drag, Qt::CopyAction);
    // The drag owns the mime data and is itself a child of the long-lived item, so it is released
    // after each run. A runner must not keep the pointer once it has returned.
    drag->deleteLater();
}

}  // namespace voltaro
