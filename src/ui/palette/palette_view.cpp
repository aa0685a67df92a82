#include "ui/palette/palette_view.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "model/parts/catalog.h"

namespace voltaro {

PaletteItem::PaletteItem(std::string type, const QString& label, QWidget* parent)
    : QLabel(label, parent), type_(std::move(type)) {
    setProperty("paletteRole", "item");
    // A long label wraps inside the column rather than widening it.
    setWordWrap(true);
    setObjectName(QStringLiteral("paletteItem-%1").arg(QString::fromStdString(type_)));
    setCursor(Qt::OpenHandCursor);
}

void PaletteItem::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QLabel::mousePressEvent(event);
    pressed_ = true;
    pressPos_ = event->position().toPoint();
    setCursor(Qt::ClosedHandCursor);
}

void PaletteItem::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
    if ((event->position().toPoint() - pressPos_).manhattanLength() <
        QApplication::startDragDistance())
        return;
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

    for (const auto& category : COMPONENT_CATEGORIES) {
        auto* section = new QVBoxLayout;
        section->setSpacing(6);
        auto* title = new QLabel(QString::fromStdString(category.label).toUpper());
        title->setProperty("paletteRole", "category");
        QFont font = title->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        title->setFont(font);
        section->addWidget(title);
        for (const auto& type : category.types) {
            auto* item = new PaletteItem(type, QString::fromStdString(componentLabel(type)));
            connect(item, &PaletteItem::dragRequested, this, &PaletteView::startDrag);
            section->addWidget(item);
        }
        column->addLayout(section);
    }

    auto* note = new QLabel(QStringLiteral("Drag a part onto the canvas."));
    note->setObjectName(QStringLiteral("paletteNote"));
    note->setWordWrap(true);
    column->addWidget(note);
    column->addStretch(1);
    setWidget(content);

    runDrag_ = [](QDrag* drag, Qt::DropActions allowed) { drag->exec(allowed, Qt::CopyAction); };
}

void PaletteView::setDragRunner(DragRunner runner) {
    runDrag_ = std::move(runner);
}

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
    QPixmap picture(item->size() * item->devicePixelRatioF());
    picture.setDevicePixelRatio(item->devicePixelRatioF());
    picture.fill(Qt::transparent);
    item->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    drag->setPixmap(picture);
    drag->setHotSpot(grabPoint);
    runDrag_(drag, Qt::CopyAction);
    drag->deleteLater();
}

}  // namespace voltaro
