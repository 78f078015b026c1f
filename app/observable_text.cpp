/*
 * Holds one text and broadcasts each new value through the changed signal to the labels joined by
 * bind.
 */
#include "observable_text.hpp"

#include <QLabel>

namespace quorvane {

ObservableText::ObservableText(QString initial, QObject* parent)
    : QObject(parent), value_(std::move(initial)) {}

void ObservableText::set(const QString& value) {
    value_ = value;
    // Emits even when the value is unchanged, so bound labels are refreshed on every set.
    emit changed(value_);
}

void ObservableText::bind(QLabel* label) {
    label->setText(value_);
    connect(this, &ObservableText::changed, label, &QLabel::setText);
}

}  // namespace quorvane
