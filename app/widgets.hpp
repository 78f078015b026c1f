#pragma once
// The window's own kinds of widget: what the toolkit's widgets do not do by themselves.

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QStyledItemDelegate>
#include <functional>

class QAbstractItemView;

namespace quorvane {

// A push button that Return and Enter press too, as Space does, while it has the focus.
class PushButton final : public QPushButton {
  public:
    using QPushButton::QPushButton;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A label for a text that can be longer than the room it has (a full path): what does not fit
// is cut out of the middle, with an ellipsis, so that the end (a file's name) stays, and the
// whole text is shown as a tooltip. text() stays the whole text.
class ElidedLabel final : public QLabel {
  public:
    using QLabel::QLabel;

    // True while the text does not fit.
    bool elided() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    QRect text_rect() const;
};

// Lets the lines of a list view be no wider than the view, so that the view cuts a long line
// as its text elide mode says instead of scrolling sideways.
class FittingDelegate final : public QStyledItemDelegate {
  public:
    explicit FittingDelegate(QAbstractItemView* view);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    QAbstractItemView* view_;
};

// Takes the files and folders dropped onto `target` (from a file manager): calls `dropped` with
// their local paths in the order of the drop.
void accept_dropped_paths(QWidget* target, std::function<void(const QStringList&)> dropped);

}  // namespace quorvane
