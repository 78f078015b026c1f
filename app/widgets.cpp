/*
 * Widget pieces for the main window. The label and the delegate both cut text to the room they
 * actually have rather than growing, so long paths never widen the window, and the drop filter
 * turns drags of local files into one path list handed to a callback.
 */
#include "widgets.hpp"

#include <QAbstractItemView>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <algorithm>

namespace quorvane {

void PushButton::keyPressEvent(QKeyEvent* event) {
    // Return and Enter click the focused button itself; every other key keeps QPushButton's
    // handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

QRect ElidedLabel::text_rect() const {
    // The contents area less the label's margin on each side: the room that both the elision test
    // and the painting use.
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

bool ElidedLabel::elided() const {
    // Cut when the text's full width exceeds that room, e.g. 300 pixels of text in a 200-pixel
    // room.
    return fontMetrics().horizontalAdvance(text()) > text_rect().width();
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    if (!elided()) {
        QLabel::paintEvent(event);
        return;
    }
    // As QLabel paints a plain text, with the text cut to the room there is.
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = text_rect();
    style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(),
                          fontMetrics().elidedText(text(), Qt::ElideMiddle, room.width()),
                          foregroundRole());
}

bool ElidedLabel::event(QEvent* event) {
    // The tooltip is worked out when it is asked for: the text and the room change freely.
    if (event->type() == QEvent::ToolTip) {
        // An empty tooltip shows nothing, so a text that fits shows no tooltip.
        setToolTip(elided() ? text() : QString());
    }
    return QLabel::event(event);
}

FittingDelegate::FittingDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view), view_(view) {}

QSize FittingDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Caps the width at the viewport's, so a 900-pixel hint in a 600-pixel viewport becomes 600
    // and the view elides the text instead of scrolling.
    size.setWidth(std::min(size.width(), view_->viewport()->width()));
    return size;
}

namespace {

// The local paths of a drag, in its order; none when it carries anything else.
QStringList local_paths(const QMimeData* data) {
    QStringList paths;
    if (data == nullptr || !data->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) {
            // One non-local URL rejects the whole drag, so a mixed drag adds nothing.
            return {};
        }
        paths.append(url.toLocalFile());
    }
    return paths;
}

class DropFilter final : public QObject {
  public:
    DropFilter(QObject* parent, std::function<void(const QStringList&)> dropped)
        : QObject(parent), dropped_(std::move(dropped)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both.
                auto* drag = static_cast<QDragMoveEvent*>(event);
                if (local_paths(drag->mimeData()).isEmpty()) {
                    drag->ignore();
                } else {
                    drag->acceptProposedAction();
                }
                // Returning true keeps the viewport's own drag handling from running.
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                const QStringList paths = local_paths(drop->mimeData());
                if (paths.isEmpty()) {
                    drop->ignore();
                } else {
                    drop->acceptProposedAction();
                    // The callback runs only after the drop is accepted, inside the event's
                    // handling.
                    dropped_(paths);
                }
                return true;
            }
            default:
                return QObject::eventFilter(watched, event);
        }
    }

  private:
    std::function<void(const QStringList&)> dropped_;
};

}  // namespace

void accept_dropped_paths(QWidget* target, std::function<void(const QStringList&)> dropped) {
    target->setAcceptDrops(true);
    // Drops must be enabled for drag events to arrive; the filter is the target's child, so it is
    // destroyed with it.
    target->installEventFilter(new DropFilter(target, std::move(dropped)));
}

}  // namespace quorvane
